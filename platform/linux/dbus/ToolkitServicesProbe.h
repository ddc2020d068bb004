#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace lark {

// Qt asks two desktop services from the main thread with blocking D-Bus calls of 25 s each: the
// accessibility bus (org.a11y.Bus, then the AT-SPI registry behind it) when the first widget shows, and
// the StatusNotifierWatcher when the first tray icon is made. This asks both first, each from a thread
// of its own, and waits for them within a short bound:
// - an accessibility bus or registry that does not answer in time leaves Qt's accessibility bridge off
//   for this run (a screen reader cannot reach a mute bus either); one that appears later is used at
//   the next start;
// - Qt's own question to the watcher runs on its thread, and Qt keeps the answer for the process: once
//   it is in, a tray icon is made without waiting. One that comes after the bound is announced.
// Make it after the QApplication and before any widget; main thread only.
class ToolkitServicesProbe : public QObject {
    Q_OBJECT

public:
    // The names its threads carry while they ask.
    static constexpr const char* accessibilityThreadName = "wl-a11y-probe";
    static constexpr const char* trayThreadName = "wl-tray-probe";

    // Asks both and waits `bound` at most. Where the accessibility bus did not answer, turns the bridge
    // off at once, and leaves the environment pointing libatspi at a refusing address too, so that the
    // insertion thread, made next, finds no bus at once instead of waiting on the mute one.
    explicit ToolkitServicesProbe(std::chrono::milliseconds bound, QObject* parent = nullptr);
    ~ToolkitServicesProbe() override;

    ToolkitServicesProbe(const ToolkitServicesProbe&) = delete;
    ToolkitServicesProbe& operator=(const ToolkitServicesProbe&) = delete;

    // Gives the environment back the accessibility bus address it had (none, mostly), once the insertion
    // thread has started, so that programs started from here find the bus as usual.
    void restoreAccessibilityAddress();

    // Why Qt's accessibility bridge stays off for this run; nothing when it starts as usual.
    const std::optional<QString>& accessibilityOff() const { return accessibilityOff_; }
    // Qt knows whether the desktop hosts tray icons over D-Bus: a tray icon is made without waiting.
    bool trayAnswered() const;
    // No question is still waiting for its answer on a thread of its own.
    bool finished() const;

    // The address Qt's bridge is given so that it stays off: one that refuses a connection at once.
    static constexpr const char* refusingAddress = "unix:path=/dev/null";

signals:
    // Qt's question to the watcher had its answer after the bound.
    void trayAnsweredLate();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::optional<QString> accessibilityOff_;
    bool refusingAddressSet_ = false;
    std::optional<QByteArray> givenAddress_;
};

} // namespace lark
