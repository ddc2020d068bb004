#pragma once

#include "kit/models/CleanupModel.h"
#include "kit/storage/Defaults.h"

#include <QMap>
#include <QString>

#include <exception>
#include <optional>

// Per cleanup model, the current streak of failed AI cleanup calls, kept in the defaults so that a
// model that keeps failing is reported instead of silently falling back to the rules. Pipeline workers
// and the main thread update the record: every read-modify-write holds one process-wide lock.
namespace lark::CleanupHealth {

inline const QString defaultsKey = QStringLiteral("lark.cleanupHealth");
// A streak this long makes a model failing.
constexpr qint64 failingStreak = 3;
// The most user-perceived characters of an error a record keeps.
constexpr qsizetype summaryLimit = 120;

struct ModelState {
    qint64 consecutiveFailures = 0;
    QString lastError;
    bool modelGone = false;
    bool alertShown = false;

    bool isFailing() const { return modelGone || consecutiveFailures >= failingStreak; }
    bool operator==(const ModelState&) const = default;
};

// Model id -> record. A missing, mistyped or undecodable stored value reads as no records at all.
QMap<QString, ModelState> load(const Defaults& defaults);
void save(Defaults& defaults, const QMap<QString, ModelState>& states);

// "HTTP <status> <body>" for a provider's HTTP error, else the error's description; cut after
// summaryLimit characters. Plain text from outside: it is shown as text, never as markup.
QString errorSummary(const std::exception& error);

void recordFailure(Defaults& defaults, const CleanupModel& model, const std::exception& error);
void recordSuccess(Defaults& defaults, const CleanupModel& model);

// The message about a failing model, named as the current catalog names it. Plain text: it quotes the
// provider's error, so a view must show it with Qt::PlainText.
std::optional<QString> warning(const Defaults& defaults, const QString& modelID);
// The same message, handed out once per failure streak.
std::optional<QString> takeUnshownWarning(Defaults& defaults, const QString& modelID);

} // namespace lark::CleanupHealth
