// The live take: a finished recording on its way through transcription, the pipeline and insertion
// to the history.
#include "app/controller/AppState.h"

#include "app/controller/FailureTexts.h"
#include "kit/cleanup/CleanupHealth.h"
#include "kit/storage/NumberFormat.h"
#include "kit/transcription/STTError.h"

#include <QPointer>

#include <algorithm>

namespace lark {

void AppState::transcribeTake(const LiveTake& take, const std::shared_ptr<TakeProcessor::KeyRead>& key) {
    processor_.awaitKey(key, [this, take](const Keychain::Read& read) {
        switch (keyPresence(read)) {
        case KeyPresence::none:
            afterSave(take, [this](const LiveTake& saved) { failTake(saved, TakeFailure::missingKey); });
            return;
        case KeyPresence::unavailable:
            afterSave(take,
                      [this](const LiveTake& saved) { failTake(saved, TakeFailure::keyringUnavailable); });
            return;
        case KeyPresence::found:
            break;
        }
        // The pending file stays until the history file holds the text.
        processor_.process(
            take.request, take.model, read.key, QStringLiteral("transcribed"),
            [this, take](const TakeProcessor::Processed& processed) {
                if (!processed.delivered) {
                    afterSave(take, [this, transcription = processed.transcription](const LiveTake& saved) {
                        failTake(saved, TakeFailure::transcription, transcription);
                    });
                    return;
                }
                deliverTranscript(take, *processed.delivered);
            });
    });
}

void AppState::afterSave(const LiveTake& take, std::function<void(const LiveTake&)> then) {
    // The waiting copy holds no answer of its own, so that an answer that never comes frees it.
    LiveTake waiting = take;
    waiting.save.reset();
    auto answered = [waiting = std::move(waiting), then = std::move(then)](bool saved) mutable {
        waiting.saved = saved;
        then(waiting);
    };
    if (take.save->saved)
        answered(*take.save->saved);
    else
        take.save->waiting.push_back(std::move(answered));
}

void AppState::deliverTranscript(const LiveTake& take, const TakeProcessor::Delivered& delivered) {
    if (delivered.text.isEmpty()) {
        afterSave(take, [this](const LiveTake& saved) {
            if (saved.saved) dropPendingTake(saved.path);
            setDictation(DictationState::idle());
            refreshPill();
            showStatus(QStringLiteral("Heard nothing"));
        });
        return;
    }
    QPointer<AppState> self(this);
    services_.insertion.insert(delivered.text, [self, take, delivered](const InsertionOutcome& outcome) {
        if (!self) return;
        // The entry is written once the take is on disk.
        self->afterSave(take, [self, delivered, outcome](const LiveTake& saved) {
            if (self) self->storeTake(saved, delivered, outcome);
        });
    });
}

void AppState::storeTake(const LiveTake& take, const TakeProcessor::Delivered& delivered,
                         const InsertionOutcome& outcome) {
    // Each of these is told in turn: where the text went, then what else the user should know.
    QStringList statuses;
    if (outcome.status) statuses << *outcome.status;
    if (outcome.passwordField) {
        // What went into a password field is kept nowhere: no entry, no audio, not even the recording.
        if (take.saved) dropPendingTake(take.path);
        statuses << QStringLiteral("Password field — not kept in the history");
    } else {
        std::optional<QString> targetApp;
        if (outcome.inserted) {
            if (const auto app = services_.workspace.frontmostApplication(); app && !app->name.isEmpty())
                targetApp = app->name;
        }
        const HistoryEntry entry =
            processor_.record(history_, delivered, entryID(take.path), services_.clock.now(), targetApp,
                              outcome.inserted && outcome.unconfirmed, take.request.audio);
        settlePendingTake(take.path, take.saved);

        if (outcome.inserted) {
            // Only a field that showed the text is watched for the user's corrections.
            if (autoLearnEnabled_ && !outcome.unconfirmed && outcome.element.has_value())
                services_.editWatch.watch(outcome.element, delivered.text);
        } else {
            if (services_.copyText) services_.copyText(delivered.text);
            // Opened on its own while the user types elsewhere: the keyboard stays where it is.
            services_.windows.showMainWindow(MainSection::dictations, entry.id, WindowFocus::leave);
        }
    }
    if (CleanupHealth::takeUnshownWarning(services_.defaults, cleanupModelID_))
        statuses << QStringLiteral("Cleanup model failing — using Basic (see Settings)");
    showStatuses(statuses);

    setDictation(DictationState::idle());
    refreshPill();
    retryAttempt_ = 0;
    // Older pending takes follow a dictation that worked.
    scheduleRetry(0);
}

QUuid AppState::entryID(const QString& path) {
    return PendingTakes::takeID(path).value_or(QUuid::createUuid());
}

bool AppState::isRecorded(const QString& path) const {
    const std::optional<QUuid> id = PendingTakes::takeID(path);
    if (!id) return false;
    return history_.tombstones().contains(*id) || history_.contains(*id);
}

void AppState::settlePendingTake(const QString& path, bool saved) {
    // Its entry waits for the history to be read, and is written only then.
    if (!history_.isLoaded()) {
        settleAfterLoad_.append({path, saved});
        return;
    }
    followHistoryWrite(path, [this, path, saved](bool written) {
        liveTakes_.remove(path);
        if (written) return;
        if (saved)
            awaitingHistoryWrite_.insert(path);
        else
            holdUnwrittenEntry();
    });
}

void AppState::followHistoryWrite(std::optional<QString> path, std::function<void(bool)> then) {
    // Runs right behind the history write, whose result it reads. The file that holds this write's
    // entries holds those of earlier writes that failed as well.
    const QSet<QString> earlier = awaitingHistoryWrite_;
    store_.run<bool>(
        this,
        [pendingTakes = pendingTakes_, written = historyWritten_, path, earlier]() mutable {
            if (!*written) return false;
            if (path) pendingTakes.discard(*path);
            for (const QString& file : earlier)
                pendingTakes.discard(file);
            return true;
        },
        [this, earlier, then = std::move(then)](bool written) {
            if (written) {
                awaitingHistoryWrite_.subtract(earlier);
                historyUnwritten_ = false;
            }
            then(written);
            if (written) heldSaved();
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
    liveTakes_.remove(take.path);
    setDictation(DictationState::idle());
    refreshPill();

    if (failure == TakeFailure::missingKey) {
        // A key that is not there: the take waits, and goes as soon as the user saves one.
        showStatus(STTError::missingAPIKey(provider).errorDescription());
        if (!take.saved) holdUnsavedTake(take);
        setTakeAwaitsKey(true);
        if (!take.saved) followStatus(FailureTexts::unsavedStatus);
        // The user was typing elsewhere: the key step opens beside it, without taking the keyboard.
        services_.windows.showKeyStep();
        return;
    }

    // A keyring that cannot be read may well hold the key: the take waits until it answers.
    const QString message = failure == TakeFailure::keyringUnavailable
                                ? FailureTexts::keyringUnavailable(provider)
                                : friendlyError(transcription.error, provider);
    const bool transient = failure == TakeFailure::transcription && transcription.transient;
    // A take that could not be written waits in memory, as it would on disk.
    if (!take.saved) holdUnsavedTake(take);
    if (transient) {
        showStatus(message + " — retrying");
        retryAttempt_ = 1;
        const QString wait = retryDelayText(retryBackoff[0]);
        postWaitingBanner(RetryBanner::Kind::retrying,
                          [&](bool saved) { return FailureTexts::retryingIn(message, wait, saved); });
        scheduleRetry(retryBackoff[0]);
    } else {
        showStatus(message);
        postWaitingBanner(RetryBanner::Kind::failed,
                          [&](bool saved) { return FailureTexts::forNextPass(message, saved); });
    }
    if (!take.saved) followStatus(FailureTexts::unsavedStatus);
    showMainWindowQuietly();
}

void AppState::postWaitingBanner(RetryBanner::Kind kind, const std::function<QString(bool)>& text) {
    const bool saved = unsavedTakes_.isEmpty();
    const RetryBanner banner{kind, text(saved)};
    services_.mainWindow.setRetryBanner(banner);
    if (saved) return;
    unsavedBanner_ = banner;
    savedBanner_ = RetryBanner{kind, text(true)};
}

// --- what could not be written

void AppState::holdUnsavedTake(const LiveTake& take) {
    unsavedTakes_.insert(take.path, take.request.audio);
    scheduleSaveAttempt();
}

void AppState::holdUnwrittenEntry() {
    historyUnwritten_ = true;
    followStatus(FailureTexts::unsavedStatus);
    const RetryBanner banner{RetryBanner::Kind::failed, FailureTexts::unsavedBanner};
    services_.mainWindow.setRetryBanner(banner);
    unsavedBanner_ = banner;
    savedBanner_.reset();
    showMainWindowQuietly();
    scheduleSaveAttempt();
}

void AppState::scheduleSaveAttempt() {
    if (saveTask_) return;
    const double delay = retryBackoff[std::min(saveAttempt_, int(std::size(retryBackoff)) - 1)];
    ++saveAttempt_;
    saveTask_ = services_.timers.schedule(delay, [this] { attemptSave(); });
}

void AppState::saveHeldNow() {
    if (holdsUnsaved()) attemptSave();
}

void AppState::attemptSave() {
    saveTask_.reset();
    if (historyUnwritten_) {
        history_.save();
        followHistoryWrite(std::nullopt, [](bool) {});
    }
    store_.run<QStringList>(
        this,
        [pendingTakes = pendingTakes_, takes = unsavedTakes_]() mutable {
            QStringList saved;
            for (auto it = takes.cbegin(); it != takes.cend(); ++it)
                if (pendingTakes.saveAt(it.key(), it.value())) saved << it.key();
            return saved;
        },
        [this](const QStringList& saved) {
            for (const QString& path : saved)
                unsavedTakes_.remove(path);
            if (holdsUnsaved())
                scheduleSaveAttempt();
            else
                heldSaved();
        });
}

void AppState::heldSaved() {
    if (holdsUnsaved()) return;
    saveTask_.reset();
    saveAttempt_ = 0;
    // The banner that said so gives way, unless another took its place meanwhile.
    if (unsavedBanner_ && services_.mainWindow.retryBanner() == unsavedBanner_)
        services_.mainWindow.setRetryBanner(savedBanner_);
    unsavedBanner_.reset();
    savedBanner_.reset();
}

} // namespace lark
