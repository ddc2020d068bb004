// The dictation key and the start, stop and cancel actions: the transitions of the dictation state.
#include "app/controller/AppState.h"

#include "app/controller/FailureTexts.h"
#include "kit/storage/NumberFormat.h"

#include <utility>

namespace lark {

namespace {
// The recorder's errors as the status line and the log tell them.
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return FailureTexts::describe(caught);
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}
} // namespace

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
    // Recording begins with the press: the pill shows it while the recorder starts on its own
    // thread, and the release is measured from the press whatever the sound server does.
    const quint64 recording = ++recordingNumber_;
    setDictation(DictationState::recording(handsFree));
    setStatusMessage(std::nullopt);
    setPillExpanded(false);
    refreshPill();
    services_.insertion.enableManualAccessibility();
    // The key is read while the user speaks, so that nothing waits on the keyring after the release.
    takeKey_ = processor_.startKeyRead(TakeProcessor::resolveModel(selectedModelID_).provider);
    recorder_.start([this, recording](std::exception_ptr error) { recorderStarted(recording, error); });
}

void AppState::recorderStarted(quint64 recording, std::exception_ptr error) {
    if (!error) return;
    const QString description = describe(error);
    services_.log("recorder.start failed: " + description);
    showStatus("Mic error: " + description);
    // A recording already finished waits for the recorder's empty answer to its stop instead.
    if (recording != recordingNumber_ || !dictation_.isRecording()) return;
    takeKey_.reset();
    setDictation(DictationState::idle());
    refreshPill();
}

void AppState::discardTake() {
    if (!dictation_.isRecording()) return;
    // Nothing of a discarded take is kept, its key neither.
    takeKey_.reset();
    recorder_.stop();
    setDictation(DictationState::idle());
    refreshPill();
}

void AppState::finishTake() {
    if (!dictation_.isRecording()) return;
    // Presses and the menu leave a take alone from here on, while the recorder hands it over.
    setDictation(DictationState::transcribing());
    refreshPill();
    recorder_.stop([this](std::optional<QByteArray> take, std::exception_ptr error) {
        takeStopped(std::move(take), error);
    });
}

void AppState::takeStopped(std::optional<QByteArray> take, std::exception_ptr error) {
    // The key goes with the take it was read for.
    std::shared_ptr<TakeProcessor::KeyRead> key = std::exchange(takeKey_, nullptr);
    if (error) {
        // A take too long for a WAV file: the recorder has stopped, and the user is told why
        // nothing comes of it.
        const QString description = describe(error);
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

    // Saved on the store thread while the take is sent: whatever happens to the live take, the
    // recording is on disk before its entry is written or its failure told. The path is the live
    // take's from the start, so no retry pass picks the file up meanwhile.
    LiveTake live{TakeProcessor::resolveModel(selectedModelID_),
                  TranscriptionRequest{*take, vocabulary_.glossary(), std::nullopt},
                  pendingTakes_.newPath(services_.clock.now()), false, std::make_shared<SaveAnswer>()};
    liveTakes_.insert(live.path);
    store_.run<bool>(
        this,
        [pendingTakes = pendingTakes_, path = live.path, audio = *take]() mutable {
            return pendingTakes.saveAt(path, audio);
        },
        [this, path = live.path, answer = live.save](bool saved) {
            if (!saved) {
                liveTakes_.remove(path);
                services_.log(QStringLiteral("pending save failed: the take is kept in memory"));
            }
            answer->saved = saved;
            for (const std::function<void(bool)>& waiting : std::exchange(answer->waiting, {}))
                waiting(saved);
        });
    // A model chosen while recording may need another provider's key.
    if (!key || key->provider != live.model.provider) key = processor_.startKeyRead(live.model.provider);
    transcribeTake(live, key);
}

} // namespace lark
