#pragma once

#include "kit/models/ModelSwitch.h"
#include "kit/storage/Defaults.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The log of automatic model switches in the defaults and the notices handed out from it. Workers
// record switches concurrently: each read-modify-write holds one process-wide lock.
namespace lark::ModelNotices {

inline const QString logKey = QStringLiteral("lark.modelSwitches");
inline const QString shownKey = QStringLiteral("lark.modelSwitches.shown");
constexpr int keptSwitches = 10;
// How long the settings keep telling about a switch.
constexpr qint64 settingsNoticeSeconds = 14 * 24 * 3600;

// The log, oldest first; empty when missing or unreadable.
QList<ModelSwitch> log(const Defaults& defaults);

// Appends `change`, keeping the newest keptSwitches.
void record(Defaults& defaults, const ModelSwitch& change);

// The newest switch when it has not been handed out yet; each switch is handed out at most once.
std::optional<ModelSwitch> takeUnshown(Defaults& defaults);

// The message of the newest switch of `kind` to `selectedID` younger than 14 days.
std::optional<QString> settingsNotice(const Defaults& defaults, ModelSwitch::Kind kind,
                                      const QString& selectedID, const QDateTime& now);

} // namespace lark::ModelNotices
