// The dictation key and the start, stop and cancel actions: the transitions of the dictation state.
#include "app/controller/AppState.h"

#include "app/controller/FailureTexts.h"
#include "kit/storage/NumberFormat.h"

namespace lark {

void AppState::startKeyTap() {
    // The manager is the state's own member: its callbacks never outlive the state.
    hotkey_.setWatchedKey(hotkeyChoice_);
    hotkey_.onKeyDown = [this](KeyEventTime time) { keyDown(time); };
    hotkey_.onKeyUp = [this](KeyEventTime time) { keyUp(time); };
    hotkey_.shouldIgnorePress = [this] { return shouldIgnorePress(); };
    hotkey_.beforeRetry = [this] { refreshAccessibility(false); };
    hotkey_.start();
}

bool AppState::shouldIgnorePress() const {
    if (dictation_ != DictationState::idle()) return false;
    const std::optional<FrontmostApp> app = services_.workspace.frontmostApplication();
    if (!app) return false;
    const QSet<QString>& disabled = disabledApps_.bundleIDs();
    const QStringList ids = app->identifiers();
    return std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return disabled.contains(id); });
}

void AppState::keyDown(KeyEventTime time) {
    switch (dictation_.kind) {
    case DictationState::Kind::idle:
        services_.log(QStringLiteral("key down → begin"));
        keyDownAt_ = time;
        beginDictation(false);
        return;
    case DictationState::Kind::recording:
        if (dictation_.handsFree) {
            services_.log(QStringLiteral("key down → finish hands-free"));
            finishTake();
        } else {
            services_.log(QStringLiteral("key down ignored (already recording)"));
        }
        return;
    case DictationState::Kind::transcribing:
        services_.log(QStringLiteral("key down ignored (still transcribing)"));
        return;
    }
}

void AppState::keyUp(KeyEventTime time) {
    if (dictation_ != DictationState::recording(false) || !keyDownAt_) {
        services_.log("key up (no-op, state=" + dictation_.description() + ")");
        return;
    }
    const KeyEventTime down = *keyDownAt_;
    keyDownAt_.reset();
    const qint64 heldMilliseconds = time.millisecondsSince(down);
    const QString held = "key up held " + NumberFormat::fixed(double(heldMilliseconds) / 1000.0, 2) + "s";

    if (heldMilliseconds >= holdThreshold.count()) {
        services_.log(held + " → finish");
        finishTake();
        return;
    }
    if (doubleTapEnabled_ && lastShortTapAt_) {
        const qint64 sinceTap = down.millisecondsSince(*lastShortTapAt_);
        if (sinceTap >= 0 && sinceTap <= doubleTapWindow.count()) {
            services_.log(held + " → double-tap, hands-free");
            lastShortTapAt_.reset();
            // The recorder that this press started keeps recording.
            setDictation(DictationState::recording(true));
            refreshPill();
            return;
        }
    }
    services_.log(held + " → short tap discarded (double-tap window armed)");
    lastShortTapAt_ = time;
    discardTake();
}

void AppState::beginDictation(bool handsFree) {
    if (dictation_ != DictationState::idle()) return;
    try {
        recorder_.start();
    } catch (const std::exception& error) {
        const QString description = FailureTexts::describe(error);
        services_.log("recorder.start failed: " + description);
        showStatus("Mic error: " + description);
        return;
    }
    setDictation(DictationState::recording(handsFree));
    setStatusMessage(std::nullopt);
    setPillExpanded(false);
    refreshPill();
    services_.insertion.enableManualAccessibility();
}

void AppState::discardTake() {
    if (!dictation_.isRecording()) return;
    try {
        recorder_.stop();
    } catch (const std::exception&) {
        // Nothing of a discarded take is kept; the recorder has stopped all the same.
    }
    setDictation(DictationState::idle());
    refreshPill();
}

void AppState::finishTake() {
    if (!dictation_.isRecording()) return;
    std::optional<QByteArray> take;
    try {
        take = recorder_.stop();
    } catch (const std::exception& error) {
        // A take too long for a WAV file: the recorder has stopped, and the user is told why
        // nothing comes of it.
        const QString description = FailureTexts::describe(error);
        services_.log("recorder.stop failed: " + description);
        setDictation(DictationState::idle());
        refreshPill();
        showStatus(description);
        return;
    }
    const std::optional<TakeLevels> levels = recorder_.lastTakeLevels();
    services_.log("take ended: audio=" + QString::number(take ? take->size() : 0) + "B levels=[" +
                  (levels ? levels->summary() : QStringLiteral("none")) + "]");
    if (!take) {
        setDictation(DictationState::idle());
        refreshPill();
        return;
    }
    setDictation(DictationState::transcribing());
    refreshPill();

    // Saved first, on the store thread: whatever happens to the live take, the recording is on disk.
    // The path is the live take's from the start, so no retry pass picks the file up meanwhile.
    LiveTake live{TakeProcessor::resolveModel(selectedModelID_),
                  TranscriptionRequest{*take, vocabulary_.glossary(), std::nullopt},
                  pendingTakes_.newPath(services_.clock.now())};
    liveTakes_.insert(live.path);
    store_.run<bool>(
        this,
        [pendingTakes = pendingTakes_, path = live.path, audio = *take]() mutable {
            return pendingTakes.saveAt(path, audio);
        },
        [this, live](bool saved) mutable {
            live.saved = saved;
            if (!saved) {
                liveTakes_.remove(live.path);
                services_.log(QStringLiteral("pending save failed: the take is kept in memory"));
            }
            transcribeTake(live);
        });
}

} // namespace lark
