/*
 * Carries a transcript through the cleanup steps paragraph by paragraph and reports which route
 * each false-start step took. run cleans and splits the raw text, then sends each paragraph
 * through Run, the dash rule, the vocabulary and the tone, in that order. One Run object serves
 * all paragraphs, so a key lookup or a switch to another model made for one paragraph holds for
 * those after it. A model failure is caught inside Run and ends in the rules, so the other steps
 * do not see it. process wraps run for background use.
 */
#include "kit/cleanup/DictationPipeline.h"

#include "kit/cleanup/CleanupHealth.h"
#include "kit/cleanup/ToneFormatter.h"
#include "kit/cleanup/TranscriptCleaner.h"
#include "kit/cleanup/VocabularyCorrector.h"
#include "kit/models/CleanupCatalog.h"
#include "kit/models/ModelGone.h"
#include "kit/models/ModelNotices.h"
#include "kit/platform/MainThread.h"

#include <QSet>

#include <stdexcept>

namespace lark::DictationPipeline {

namespace {

using namespace std::chrono_literals;

// How long a run waits for the keyring (an unlock prompt nobody answers): then it cleans without AI.
constexpr std::chrono::milliseconds keyReadWait = 5s;

// A paragraph after the false-start step, with the label of the route that produced it.
struct Cleaned {
    QString text;
    QString label;
};

// Bookkeeping around a model call must not turn a paragraph that has an answer into a failed run.
template <typename Work> void bestEffort(Work work) {
    try {
        work();
    } catch (...) {
    }
}

// One run's own state: its copy of the cleanup model, which a replacement changes for the rest of the
// run, the key read once, and the switches made.
class Run {
public:
    Run(FalseStartMode mode, std::optional<CleanupModel> model, const Services& services)
        : mode_(mode)
        , model_(std::move(model))
        , services_(services) {}

    Cleaned falseStartStep(const QString& segment) {
        switch (mode_) {
        case FalseStartMode::off:
            return {segment, offLabel};
        case FalseStartMode::basic:
            return {TranscriptCleaner::removeFalseStarts(segment), basicLabel};
        case FalseStartMode::ai:
            break;
        }
        // The model is tested first because key() reads its provider. An empty key stands for a
        // missing one and for a keyring read that failed or timed out.
        if (!model_ || key().isEmpty()) return {TranscriptCleaner::removeFalseStarts(segment), noKeyLabel};
        return aiStep(segment);
    }

    QList<ModelSwitch> switches() const { return switches_; }

private:
    const QString& key() {
        if (!key_) {
            // Stored before the read, so a timeout or an exception is remembered as "no key".
            // Otherwise each further paragraph would wait for the keyring again: ten paragraphs
            // could take 50 seconds instead of 5.
            key_ = QString();
            bestEffort([&] {
                const Keychain::Read read =
                    services_.keychain.readWithin(keychainAccount(model_->provider), keyReadWait);
                if (read.status == Keychain::Status::found) key_ = read.key;
            });
        }
        return *key_;
    }

    // Asks the current model, moves on to a replacement while switchAfter grants one, and
    // otherwise falls back to the rules. The caller has made sure that model_ is set. The set of
    // tried models is new for each paragraph, while the model switched to stays for the run.
    Cleaned aiStep(const QString& segment) {
        QSet<QString> tried;
        for (;;) {
            // A copy, because switchAfter assigns model_ while it still holds a reference to the
            // failing model.
            const CleanupModel current = *model_;
            std::optional<CleanupLLM::Result> result;
            try {
                result = CleanupLLM::removeFalseStarts(segment, current, key(), services_.ledger,
                                                       services_.session);
            } catch (const std::exception& error) {
                bestEffort([&] { CleanupHealth::recordFailure(services_.defaults, current, error); });
                // Must come before switchAfter, which counts this set and excludes its members.
                // Each switch needs an untried model, so the loop ends: after the fourth failure
                // the set holds 4 and no switch follows.
                tried.insert(current.id());
                if (switchAfter(error, current, tried)) continue;
            } catch (...) {
                bestEffort([&] {
                    CleanupHealth::recordFailure(services_.defaults, current,
                                                 std::runtime_error("Unknown error"));
                });
            }
            // No result means the call threw and no replacement took over. The rules then work on
            // the original paragraph.
            if (!result) return {TranscriptCleaner::removeFalseStarts(segment), current.id() + failedSuffix};
            // Recorded before the guard's verdict is looked at: a refused reply still shows that
            // the model answered.
            bestEffort([&] { CleanupHealth::recordSuccess(services_.defaults, current); });
            // The rules also run over an accepted reply, to catch restarts the model left in. A
            // refused reply is discarded whole.
            if (result->guardAccepted)
                return {TranscriptCleaner::removeFalseStarts(result->text), current.id()};
            return {TranscriptCleaner::removeFalseStarts(segment), current.id() + guardRejectedSuffix};
        }
    }

    // After a "model gone" answer: the catalog's replacement becomes the run's model. The key was read
    // for the failing model's provider, so a replacement of another provider is not used.
    bool switchAfter(const std::exception& error, const CleanupModel& failing, const QSet<QString>& tried) {
        bool switched = false;
        bestEffort([&] {
            if (!ModelGone::isModelGone(error) || tried.size() >= maxModelsPerParagraph) return;
            const std::optional<CleanupModel> next = CleanupCatalog::replacement(failing.id(), tried);
            if (!next || next->provider != failing.provider || tried.contains(next->id())) return;
            const ModelSwitch change = ModelSwitch::make(ModelSwitch::Kind::cleanup, failing.id(), next->id(),
                                                         services_.clock.now());
            ModelNotices::record(services_.defaults, change);
            switches_.append(change);
            model_ = *next;
            // Set last, so that an exception in any step above leaves it false and the paragraph
            // goes to the rules instead of trying again.
            switched = true;
        });
        return switched;
    }

    FalseStartMode mode_;
    std::optional<CleanupModel> model_;
    const Services& services_;
    // Unset until the first lookup; an empty string afterwards means there is no usable key.
    std::optional<QString> key_;
    QList<ModelSwitch> switches_;
};

} // namespace

Output run(const QString& raw, bool stripFiller, FalseStartMode falseStartMode,
           const std::optional<CleanupModel>& cleanupModel, const QList<VocabularyEntry>& vocabulary,
           Tone tone, const Services& services) {
    Run state(falseStartMode, cleanupModel, services);
    QStringList texts;
    QStringList labels;
    for (const QString& segment :
         TranscriptCleaner::splitParagraphs(TranscriptCleaner::clean(raw, stripFiller))) {
        // An empty paragraph keeps its place in the join but skips the model and adds no label.
        if (segment.isEmpty()) {
            texts.append(QString());
            continue;
        }
        const Cleaned cleaned = state.falseStartStep(segment);
        QString text =
            TranscriptCleaner::tidyCutoffDashes(cleaned.text, falseStartMode != FalseStartMode::off);
        text = VocabularyCorrector::apply(text, vocabulary);
        texts.append(ToneFormatter::apply(text, tone));
        // Three paragraphs labelled "basic", "no-key→basic" and "basic" would give
        // "basic|no-key→basic".
        if (!labels.contains(cleaned.label)) labels.append(cleaned.label);
    }
    return Output{texts.join(QStringLiteral("\n\n")), labels.join(QLatin1Char('|')), state.switches()};
}

void process(QObject* receiver, const QString& raw, bool stripFiller, FalseStartMode falseStartMode,
             const std::optional<CleanupModel>& cleanupModel, const QList<VocabularyEntry>& vocabulary,
             Tone tone, const Services& services, std::function<void(Output)> done) {
    runInBackground<Output>(
        receiver,
        [=]() -> Output {
            try {
                return run(raw, stripFiller, falseStartMode, cleanupModel, vocabulary, tone, services);
            } catch (...) {
                // Only the rules themselves could get here (out of memory): the words are kept as spoken.
                return Output{raw, QString(), {}};
            }
        },
        std::move(done));
}

} // namespace lark::DictationPipeline
