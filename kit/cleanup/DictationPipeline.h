#pragma once

#include "kit/cleanup/CleanupLLM.h"
#include "kit/cleanup/Tone.h"
#include "kit/dictionary/VocabularyEntry.h"
#include "kit/keys/Keychain.h"
#include "kit/models/CleanupModel.h"
#include "kit/models/FalseStartMode.h"
#include "kit/models/ModelSwitch.h"
#include "kit/platform/Clock.h"
#include "kit/storage/Defaults.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lark {

class UsageLedger;

// Turns the raw transcript of one take into the text that is inserted: rule-based cleanup, then per
// paragraph the false-start step (rules, or the cleanup model behind the delete-only guard with the
// rules as fallback), the dash rule, the dictionary and the tone. A run never fails: every problem of
// the AI step ends that paragraph on the rules, with a label that says so.
namespace DictationPipeline {

// Labels that history entries store; their wording is part of the stored data.
inline const QString offLabel = QStringLiteral("off");
inline const QString basicLabel = QStringLiteral("basic");
inline const QString noKeyLabel = QStringLiteral("no-key→basic");
inline const QString guardRejectedSuffix = QStringLiteral(" guard-rejected→basic");
inline const QString failedSuffix = QStringLiteral(" failed→basic");
// A paragraph tries its model and at most this many models in all after "model gone" answers.
constexpr qsizetype maxModelsPerParagraph = 4;

struct Output {
    QString text;                     // the paragraphs joined by one blank line
    QString cleanup;                  // the distinct labels in first-seen order, joined by "|"
    QList<ModelSwitch> modelSwitches; // replacements of a gone cleanup model, in order

    bool operator==(const Output&) const = default;
};

// What a run reaches outside itself. The objects it refers to must outlive the run.
struct Services {
    const Keychain& keychain;
    Defaults& defaults;            // cleanup health and the model-switch log
    UsageLedger* ledger = nullptr; // token usage, recorded on the main thread; null records nothing
    const Clock& clock = Clock::system();
    CleanupLLM::Session session = CleanupLLM::session();
};

// Runs the pipeline on the calling thread, which must not be the main thread (it waits for the
// network and posts usage to the main thread). The cleanup model's key is read once per run.
Output run(const QString& raw, bool stripFiller, FalseStartMode falseStartMode,
           const std::optional<CleanupModel>& cleanupModel, const QList<VocabularyEntry>& vocabulary,
           Tone tone, const Services& services);

// Runs the pipeline on the thread pool and hands the output to `done` on the main thread, unless
// `receiver` is gone by then. Call it from the main thread.
void process(QObject* receiver, const QString& raw, bool stripFiller, FalseStartMode falseStartMode,
             const std::optional<CleanupModel>& cleanupModel, const QList<VocabularyEntry>& vocabulary,
             Tone tone, const Services& services, std::function<void(Output)> done);

} // namespace DictationPipeline
} // namespace lark
