#pragma once

#include "app/controller/HotkeyChoice.h"
#include "app/platform/KeyTap.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace lark {

// Watches the dictation key system-wide through the key tap and turns its events into exactly one
// press and one release per physical press. Before each press it asks whether the press is to be
// ignored (the frontmost application is on the disabled-apps list); an ignored press is ignored with
// its repeats and its release, and a plain key then reaches the application. While the tap cannot be
// created it tries again every 2 s. Main thread only.
class HotkeyManager : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds retryInterval{2000};

    // `debugLog` receives the manager's lines for the debug log.
    HotkeyManager(KeyTap& tap, std::function<void(const QString&)> debugLog, QObject* parent = nullptr);
    ~HotkeyManager() override;

    HotkeyChoice watchedKey() const { return watchedKey_; }
    // Moves a running tap to the new key; should that fail, the tap is retried like a failed start.
    void setWatchedKey(HotkeyChoice key);

    // A press of the key, with the time of its event.
    std::function<void(KeyEventTime)> onKeyDown;
    // The release of a press that was not ignored, with the time of its event.
    std::function<void(KeyEventTime)> onKeyUp;
    // Asked at each press; true ignores the press and everything that belongs to it. It must answer
    // from what is already known: the keyboard waits for the answer.
    std::function<bool()> shouldIgnorePress;
    // Runs at each retry tick before the new attempt.
    std::function<void()> beforeRetry;

    // Creates the tap unless it exists; on failure logs why and retries every 2 s.
    void start();

    bool isTapActive() const { return tapActive_; }
    bool isRetrying() const { return retryTimer_.isActive(); }

private:
    KeyResponse handleEvent(const KeyEvent& event);
    KeyResponse handleModifierEvent(const KeyEvent& event);
    KeyResponse handlePlainKeyEvent(const KeyEvent& event);
    // Asks `shouldIgnorePress` and remembers the answer for the rest of the press.
    bool ignoreThisPress();
    KeyResponse keyDown(KeyEventTime time, bool swallow);
    KeyResponse keyUp(KeyEventTime time, bool swallow);
    KeyResponse ignoredPress();
    void startRetryTimer(const QString& reason);
    void log(const QString& line) const;

    KeyTap& tap_;
    std::function<void(const QString&)> debugLog_;
    HotkeyChoice watchedKey_ = HotkeyChoice::rightCommand;
    bool tapActive_ = false;
    QTimer retryTimer_;
    bool modifierIsDown_ = false;
    bool plainKeyIsDown_ = false;
    bool ignoringCurrentPress_ = false;
};

} // namespace lark
