// The live take: a finished recording on its way through transcription, the pipeline and insertion
// to the history.
#include "app/controller/AppState.h"

#include "app/controller/FailureTexts.h"
#include "kit/cleanup/CleanupHealth.h"
#include "kit/storage/NumberFormat.h"
#include "kit/transcription/STTError.h"

#include <QPointer>

namespace lark {

void AppState::transcribeTake(const LiveTake& take) {
    processor_.readKey(take.model.provider, [this, take](const Keychain::Read& read) {
        switch (keyPresence(read)) {
        case KeyPresence::none:
            failTake(take, TakeFailure::missingKey);
            return;
        case KeyPresence::unavailable:
            failTake(take, TakeFailure::keyringUnavailable);
            return;
        case KeyPresence::found:
            break;
        }
        processor_.transcribe(take.request, take.model, read.key,
                              [this, take](const TakeProcessor::Transcription& transcription) {
                                  if (!transcription.transcript) {
                                      failTake(take, TakeFailure::transcription, transcription);
                                      return;
                                  }
                                  // The pending file stays until the history file holds the text.
                                  processor_.runPipeline(
                                      *transcription.transcript, QStringLiteral("transcribed"),
                                      [this, take](const TakeProcessor::Delivered& delivered) {
                                          deliverTranscript(take, delivered);
                                      });
                              });
    });
}

void AppState::deliverTranscript(const LiveTake& take, const TakeProcessor::Delivered& delivered) {
    if (delivered.text.isEmpty()) {
        if (take.pendingPath) dropPendingTake(*take.pendingPath);
        setDictation(DictationState::idle());
        refreshPill();
        showStatus(QStringLiteral("Heard nothing"));
        return;
    }
    QPointer<AppState> self(this);
    services_.insertion.insert(delivered.text, [self, take, delivered](const InsertionOutcome& outcome) {
        if (self) self->storeTake(take, delivered, outcome);
    });
}

void AppState::storeTake(const LiveTake& take, const TakeProcessor::Delivered& delivered,
                         const InsertionOutcome& outcome) {
    std::optional<QString> targetApp;
    if (outcome.inserted) {
        if (const auto app = services_.workspace.frontmostApplication(); app && !app->name.isEmpty())
            targetApp = app->name;
    }
    const HistoryEntry entry =
        processor_.record(history_, delivered, services_.clock.now(), targetApp, take.request.audio);
    if (take.pendingPath) settlePendingTake(*take.pendingPath);

    if (outcome.inserted) {
        if (autoLearnEnabled_ && outcome.element.has_value())
            services_.editWatch.watch(outcome.element, delivered.text);
    } else {
        if (services_.copyText) services_.copyText(delivered.text);
        services_.windows.showMainWindow(MainSection::dictations, entry.id);
    }
    if (outcome.status) showStatus(*outcome.status);
    if (CleanupHealth::takeUnshownWarning(services_.defaults, cleanupModelID_))
        showStatus(QStringLiteral("Cleanup model failing — using Basic (see Settings)"));

    setDictation(DictationState::idle());
    refreshPill();
    retryAttempt_ = 0;
    // Older pending takes follow a dictation that worked.
    scheduleRetry(0);
}

void AppState::settlePendingTake(const QString& path) {
    // Its entry waits for the history to be read, and is written only then.
    if (!history_.isLoaded()) {
        settleAfterLoad_ << path;
        return;
    }
    // Runs right behind the entry's history write, whose result it reads. The file that holds this
    // entry holds those of earlier writes that failed as well.
    const QSet<QString> earlier = awaitingHistoryWrite_;
    store_.run<bool>(
        this,
        [pendingTakes = pendingTakes_, written = historyWritten_, path, earlier]() mutable {
            if (!*written) return false;
            pendingTakes.discard(path);
            for (const QString& file : earlier)
                pendingTakes.discard(file);
            return true;
        },
        [this, path, earlier](bool stored) {
            liveTakes_.remove(path);
            if (stored)
                awaitingHistoryWrite_.subtract(earlier);
            else
                awaitingHistoryWrite_.insert(path);
        });
}

void AppState::dropPendingTake(const QString& path) {
    liveTakes_.remove(path);
    discardPendingTake(path);
}

void AppState::discardPendingTake(const QString& path) {
    store_.run([pendingTakes = pendingTakes_, path]() mutable { pendingTakes.discard(path); });
}

void AppState::failTake(const LiveTake& take, TakeFailure failure,
                        const TakeProcessor::Transcription& transcription) {
    const STTProvider provider = take.model.provider;
    if (failure == TakeFailure::transcription)
        services_.log("stt failed after " + NumberFormat::fixed(transcription.seconds, 2) +
                      "s stt=" + take.model.id() + ": " + transcription.errorDescription);
    if (take.pendingPath) liveTakes_.remove(*take.pendingPath);
    setDictation(DictationState::idle());
    refreshPill();

    if (failure == TakeFailure::missingKey) {
        // A key that is not there: the take cannot come through until the user adds one.
        showStatus(STTError::missingAPIKey(provider).errorDescription());
        if (take.pendingPath) discardPendingTake(*take.pendingPath);
        services_.windows.showOnboarding();
        return;
    }

    // A keyring that cannot be read may well hold the key: the take waits until it answers.
    const QString message = failure == TakeFailure::keyringUnavailable
                                ? FailureTexts::keyringUnavailable(provider)
                                : friendlyError(transcription.error, provider);
    const bool transient = failure == TakeFailure::transcription && transcription.transient;
    if (!take.pendingPath) {
        showStatus(message);
        return;
    }
    if (transient) {
        showStatus(message + " — retrying");
        retryAttempt_ = 1;
        services_.mainWindow.setRetryBanner(
            RetryBanner{RetryBanner::Kind::retrying,
                        message + FailureTexts::savedRetryingIn(retryDelayText(retryBackoff[0]))});
        services_.windows.showMainWindow(MainSection::dictations, std::nullopt);
        scheduleRetry(retryBackoff[0]);
        return;
    }
    showStatus(message);
    services_.mainWindow.setRetryBanner(
        RetryBanner{RetryBanner::Kind::failed, message + FailureTexts::savedForNextPass});
    services_.windows.showMainWindow(MainSection::dictations, std::nullopt);
}

} // namespace lark
