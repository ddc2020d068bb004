/*
 * Keeps a key tap watching one key and answers each of its events with a KeyResponse: whether to
 * hold the event back, and an action to run. start and setWatchedKey put the tap on the key, and
 * after a failure the timer calls start until it succeeds. Events pass through handleEvent to the
 * modifier or the plain-key path; both share ignoringCurrentPress_, so a release follows the
 * decision made at its press.
 */
#include "app/controller/HotkeyManager.h"

namespace lark {

HotkeyManager::HotkeyManager(KeyTap& tap, std::function<void(const QString&)> debugLog, QObject* parent)
    : QObject(parent)
    , tap_(tap)
    , debugLog_(std::move(debugLog))
    , retryTimer_(this) {
    retryTimer_.setInterval(retryInterval);
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        if (beforeRetry) beforeRetry();
        start();
    });
    tap_.setHandler([this](const KeyEvent& event) { return handleEvent(event); });
}

HotkeyManager::~HotkeyManager() {
    // The handler captures this, and the tap is only borrowed, so it must not keep a handler that
    // points to a destroyed manager.
    tap_.setHandler({});
}

void HotkeyManager::setWatchedKey(HotkeyChoice key) {
    watchedKey_ = key;
    if (!tapActive_) return; // a retry picks the new key up
    if (const auto failure = tap_.watch(key)) {
        tapActive_ = false;
        startRetryTimer(*failure);
    }
}

void HotkeyManager::start() {
    if (tapActive_) return;
    if (const auto failure = tap_.watch(watchedKey_)) {
        startRetryTimer(*failure);
        return;
    }
    tapActive_ = true;
    log(QStringLiteral("tap created (key=%1)").arg(rawValue(watchedKey_)));
    // The timer repeats, so without this stop beforeRetry would go on running every 2 s with the
    // tap already active.
    retryTimer_.stop();
}

void HotkeyManager::startRetryTimer(const QString& reason) {
    // One line for each unbroken run of failures.
    if (retryTimer_.isActive()) return;
    log(QStringLiteral("tap create failed (%1) — retrying every 2 s").arg(reason));
    retryTimer_.start();
}

KeyResponse HotkeyManager::handleEvent(const KeyEvent& event) {
    return isModifierKey(watchedKey_) ? handleModifierEvent(event) : handlePlainKeyEvent(event);
}

KeyResponse HotkeyManager::handleModifierEvent(const KeyEvent& event) {
    // Modifier events always reach the applications.
    const bool down = event.kind != KeyEvent::Kind::release;
    // Repeats count as down, so for press, repeat, repeat, release only the first and the last get
    // past this line. A release without a known press is dropped too.
    if (down == modifierIsDown_) return {};
    modifierIsDown_ = down;
    if (down) return ignoreThisPress() ? ignoredPress() : keyDown(event.time, false);
    if (ignoringCurrentPress_) {
        ignoringCurrentPress_ = false;
        return {};
    }
    return keyUp(event.time, false);
}

KeyResponse HotkeyManager::handlePlainKeyEvent(const KeyEvent& event) {
    switch (event.kind) {
    case KeyEvent::Kind::repeat:
        // Repeats of a handled press are kept back; those of an ignored press reach the application.
        return {!ignoringCurrentPress_, {}};
    case KeyEvent::Kind::press:
        plainKeyIsDown_ = true;
        return ignoreThisPress() ? ignoredPress() : keyDown(event.time, true);
    case KeyEvent::Kind::release:
        plainKeyIsDown_ = false;
        if (ignoringCurrentPress_) {
            ignoringCurrentPress_ = false;
            return {};
        }
        return keyUp(event.time, true);
    }
    return {};
}

bool HotkeyManager::ignoreThisPress() {
    // Each press overwrites the previous answer, so an ignored press whose release never arrived
    // does not affect the next one. Without a callback no press is ignored.
    ignoringCurrentPress_ = shouldIgnorePress ? shouldIgnorePress() : false;
    return ignoringCurrentPress_;
}

KeyResponse HotkeyManager::keyDown(KeyEventTime time, bool swallow) {
    // The time is copied into the action, which therefore does not depend on the event still
    // existing when it runs.
    return {swallow, [this, time] {
                if (onKeyDown) onKeyDown(time);
            }};
}

KeyResponse HotkeyManager::keyUp(KeyEventTime time, bool swallow) {
    return {swallow, [this, time] {
                if (onKeyUp) onKeyUp(time);
            }};
}

KeyResponse HotkeyManager::ignoredPress() {
    return {false, [this] { log(QStringLiteral("press ignored (frontmost app on disable list)")); }};
}

void HotkeyManager::log(const QString& line) const {
    if (debugLog_) debugLog_(line);
}

} // namespace lark
