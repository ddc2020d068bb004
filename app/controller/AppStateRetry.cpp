// Retries of pending takes: the takes whose transcription failed, picked up after every dictation that
// works, at launch, after a wake, and after a transient failure's back-off.
#include "app/controller/AppState.h"

#include "app/controller/FailureTexts.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/NumberFormat.h"

#include <algorithm>
#include <utility>

namespace lark {

// What reading a pending take gave.
struct AppState::PendingRead {
    enum class Result {
        audio,
        worthless,  // gone, empty or no WAV: it can never come through
        unreadable, // no answer now (too many open files, an I/O error): kept for a later pass
    };
    Result result;
    QByteArray audio;
};

namespace {

bool isWAV(const QByteArray& bytes) {
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE";
}

} // namespace

AppState::PendingRead AppState::readPendingTake(const QString& path) {
    AtomicFile::Contents contents = AtomicFile::readContents(path);
    switch (contents.outcome) {
    case AtomicFile::Contents::Outcome::read:
        break;
    case AtomicFile::Contents::Outcome::missing:
        return {PendingRead::Result::worthless, {}};
    case AtomicFile::Contents::Outcome::notAFile:
    case AtomicFile::Contents::Outcome::tooLarge:
        // Not a take this program recorded: kept out of the way rather than deleted.
        AtomicFile::setAside(path, contents.outcome);
        return {PendingRead::Result::worthless, {}};
    case AtomicFile::Contents::Outcome::failed:
        return {PendingRead::Result::unreadable, {}};
    }
    if (!isWAV(contents.bytes)) return {PendingRead::Result::worthless, {}};
    return {PendingRead::Result::audio, std::move(contents.bytes)};
}

QString AppState::retryDelayText(double seconds) {
    if (seconds < 60) return QString::number(qint64(seconds)) + " seconds";
    if (seconds < 120) return QStringLiteral("a minute");
    return QString::number(qint64(seconds / 60)) + " minutes";
}

void AppState::listPendingTakes(std::function<void(const QStringList& onDisk)> then) {
    store_.run<QStringList>(
        this, [pendingTakes = pendingTakes_] { return pendingTakes.all(); },
        [then = std::move(then)](const QStringList& onDisk) { then(onDisk); });
}

QStringList AppState::freePendingTakes(const QStringList& onDisk) const {
    QStringList takes = onDisk + unsavedTakes_.keys();
    takes.removeDuplicates();
    QStringList free = pendingTakes_.ordered(takes);
    free.removeIf([this](const QString& path) {
        return liveTakes_.contains(path) || awaitingHistoryWrite_.contains(path);
    });
    return free;
}

void AppState::showMainWindowQuietly() {
    // The dictation road opens it on its own, while the user may be typing elsewhere.
    services_.windows.showMainWindow(MainSection::dictations, std::nullopt, WindowFocus::leave);
}

void AppState::scheduleRetry(double seconds) {
    if (retryRunning_) {
        retryAgain_ = true;
        return;
    }
    listPendingTakes([this, seconds](const QStringList& onDisk) {
        if (retryRunning_) {
            retryAgain_ = true;
            return;
        }
        if (freePendingTakes(onDisk).isEmpty()) {
            setTakeAwaitsKey(false);
            return;
        }
        // Replacing the handle cancels a waiting pass.
        retryTask_ = services_.timers.schedule(seconds, [this] { runRetry(); });
    });
}

void AppState::runRetry() {
    if (retryRunning_) {
        retryAgain_ = true;
        return;
    }
    // Running from here on, so that a pass asked for while the folder is listed comes after this one.
    retryRunning_ = true;
    retryAgain_ = false;
    listPendingTakes([this](const QStringList& onDisk) { startRetryPass(onDisk); });
}

void AppState::startRetryPass(const QStringList& onDisk) {
    QStringList queue;
    for (const QString& path : freePendingTakes(onDisk)) {
        if (!isRecorded(path)) {
            queue << path;
            continue;
        }
        // Its entry reached the history before its file could go (the process ended in between).
        services_.log(QStringLiteral("pending take already in the history, discarded"));
        discardPendingTake(path);
    }
    if (queue.isEmpty()) {
        // A pass with nothing to transcribe ends here.
        retryRunning_ = false;
        emit retryPassEnded();
        if (std::exchange(retryAgain_, false)) scheduleRetry(0);
        return;
    }
    pass_ = std::make_unique<RetryPass>();
    pass_->queue = queue;
    pass_->model = TakeProcessor::resolveModel(selectedModelID_);
    pass_->provider = pass_->model.provider;
    processor_.readKey(pass_->provider, [this](const Keychain::Read& read) { retryWithKey(read); });
}

void AppState::retryWithKey(const Keychain::Read& read) {
    RetryPass& pass = *pass_;
    const QString provider = displayName(pass.provider);
    switch (keyPresence(read)) {
    case KeyPresence::none:
        setTakeAwaitsKey(true);
        services_.mainWindow.setRetryBanner(RetryBanner{
            RetryBanner::Kind::failed, "A dictation is waiting to be transcribed, but there's no " +
                                           provider + " API key. Add one in Settings → Models."});
        showMainWindowQuietly();
        closeRetryPass();
        return;
    case KeyPresence::unavailable:
        postWaitingBanner(RetryBanner::Kind::failed, [&](bool saved) {
            return FailureTexts::forNextPass(FailureTexts::keyringUnavailable(pass.provider), saved);
        });
        showMainWindowQuietly();
        closeRetryPass();
        return;
    case KeyPresence::found:
        break;
    }
    setTakeAwaitsKey(false);
    pass.key = read.key;
    const bool bannerWasShowing = services_.mainWindow.retryBanner().has_value();
    const QString takes = pass.queue.size() == 1 ? QStringLiteral("your dictation")
                                                 : QString::number(pass.queue.size()) + " dictations";
    services_.mainWindow.setRetryBanner(
        RetryBanner{RetryBanner::Kind::retrying, "Retrying " + takes + " with " + provider + "…"});
    if (!bannerWasShowing) showMainWindowQuietly();
    retryNext();
}

void AppState::retryNext() {
    RetryPass& pass = *pass_;
    if (pass.next >= pass.queue.size()) {
        endRetryPass();
        return;
    }
    const QString path = pass.queue[pass.next++];
    if (const auto held = unsavedTakes_.constFind(path); held != unsavedTakes_.cend()) {
        // Held in memory: one more try to write it on the way.
        const QByteArray audio = held.value();
        store_.run<bool>(
            this,
            [pendingTakes = pendingTakes_, path, audio]() mutable {
                return pendingTakes.saveAt(path, audio);
            },
            [this, path, audio](bool saved) {
                if (saved) {
                    unsavedTakes_.remove(path);
                    heldSaved();
                }
                retryTake(path, PendingRead{PendingRead::Result::audio, audio});
            });
        return;
    }
    // Read on the store thread, behind whatever is still being written or removed.
    store_.run<PendingRead>(
        this, [path] { return readPendingTake(path); },
        [this, path](const PendingRead& read) { retryTake(path, read); });
}

void AppState::retryTake(const QString& path, const PendingRead& read) {
    RetryPass& pass = *pass_;
    switch (read.result) {
    case PendingRead::Result::worthless:
        discardPendingTake(path);
        retryNext();
        return;
    case PendingRead::Result::unreadable:
        retryNext();
        return;
    case PendingRead::Result::audio:
        break;
    }
    const STTModel model = pass.model;
    const QByteArray audio = read.audio;
    processor_.process(
        TranscriptionRequest{audio, vocabulary_.glossary(), std::nullopt}, model, pass.key,
        QStringLiteral("recovered"), [this, path, audio, model](const TakeProcessor::Processed& processed) {
            RetryPass& pass = *pass_;
            const TakeProcessor::Transcription& transcription = processed.transcription;
            if (!processed.delivered) {
                services_.log("retry failed after " + NumberFormat::fixed(transcription.seconds, 2) +
                              "s stt=" + model.id() + ": " + transcription.errorDescription);
                if (transcription.transient) {
                    // The provider is in trouble: the rest wait for the back-off.
                    pass.transientError = transcription.error;
                    endRetryPass();
                    return;
                }
                pass.lastError = transcription.error;
                retryNext();
                return;
            }
            const TakeProcessor::Delivered& delivered = *processed.delivered;
            pass.model = delivered.transcript.model;
            // From here on the entry (or nothing) stands for the take.
            const bool saved = unsavedTakes_.remove(path) == 0;
            if (delivered.text.isEmpty()) {
                dropPendingTake(path);
                heldSaved();
            } else {
                // Out of the passes' way until its file is settled.
                liveTakes_.insert(path);
                pass.saved << processor_.record(history_, delivered, entryID(path),
                                                PendingTakes::recordedAt(path), std::nullopt, false, audio);
                settlePendingTake(path, saved);
            }
            retryNext();
        });
}

void AppState::endRetryPass() {
    RetryPass& pass = *pass_;
    bool copied = false;
    if (!pass.saved.isEmpty()) {
        const HistoryEntry& newest = pass.saved.last();
        copied = newest.date > services_.clock.now().addSecs(-recoveredCopySeconds);
        if (copied && services_.copyText) services_.copyText(newest.text);
        const QString came = pass.saved.size() == 1
                                 ? QStringLiteral("Your dictation came through")
                                 : QString::number(pass.saved.size()) + " dictations came through";
        showStatus(came + (copied ? QStringLiteral(" — copied") : QStringLiteral(" — see the library")));
        services_.windows.revealInMainWindow(newest.id);
    }

    if (pass.transientError) {
        const double delay = retryBackoff[std::min(retryAttempt_, int(std::size(retryBackoff)) - 1)];
        ++retryAttempt_;
        const QString message = friendlyError(pass.transientError, pass.provider);
        const QString wait = retryDelayText(delay);
        postWaitingBanner(RetryBanner::Kind::retrying,
                          [&](bool saved) { return FailureTexts::retryingIn(message, wait, saved); });
        // A request for another pass meanwhile is left to this wait.
        retryTask_ = services_.timers.schedule(delay, [this] { runRetry(); });
        pass_.reset();
        retryRunning_ = false;
        emit retryPassEnded();
        return;
    }

    retryAttempt_ = 0;
    if (pass.lastError) {
        const QString message = friendlyError(pass.lastError, pass.provider);
        postWaitingBanner(RetryBanner::Kind::failed,
                          [&](bool saved) { return FailureTexts::forNextPass(message, saved); });
    } else if (historyUnwritten_) {
        // What the history could not write is still the news.
        services_.mainWindow.setRetryBanner(unsavedBanner_);
    } else if (!pass.saved.isEmpty()) {
        const RetryBanner banner{
            RetryBanner::Kind::recovered,
            copied ? QStringLiteral("Your dictation came through. It's in the list below and "
                                    "on the clipboard.")
                   : QStringLiteral("Recovered dictations are in the list below.")};
        services_.mainWindow.setRetryBanner(banner);
        // A banner that changed or was dismissed meanwhile is left alone.
        recoveredBannerClear_ = services_.timers.schedule(recoveredBannerSeconds, [this, banner] {
            if (services_.mainWindow.retryBanner() == banner)
                services_.mainWindow.setRetryBanner(std::nullopt);
        });
    } else {
        services_.mainWindow.setRetryBanner(std::nullopt);
    }
    closeRetryPass();
}

void AppState::closeRetryPass() {
    pass_.reset();
    retryRunning_ = false;
    if (retryAgain_) {
        retryAgain_ = false;
        scheduleRetry(0);
    }
    emit retryPassEnded();
}

} // namespace lark
