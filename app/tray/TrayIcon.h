#pragma once

#include "app/controller/AppState.h"
#include "app/platform/TrayHost.h"
#include "app/tray/TrayImages.h"
#include "kit/platform/Timers.h"

#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace lark {

// The tray icon: the application's one permanent presence on the desktop. Its picture follows the
// dictation state, its menu is the tray menu, and a click on it does what starting Wordlark again
// does (`activated`, which opens the main window).
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // A tray that is busy (a panel restarting, an icon of the last run still being removed) may take a
    // new icon late or drop its first request: the first try waits this long for the icon to be held,
    // then the icon is shown afresh, which asks the tray again, and each later try waits once more as
    // long as the one before it did. Without any tray the tries wait this long each, for a tray starting
    // alongside.
    static constexpr double trySeconds = 1.0;
    static constexpr int tries = 3;

    // The icon in its idle picture, without a menu yet: it can go up before the rest of the start.
    TrayIcon(TrayHost& host, Timers& timers, QObject* parent = nullptr);

    // Its menu, its click and its picture following the dictation state.
    void attach(AppState& state, QMenu* menu, std::function<void()> activated);

    // Whether the tries wait for a tray that does not run yet. Started at login, the desktop's panel
    // may come up alongside; started by the user, a desktop without a tray has none to wait for: the
    // first try comes as soon as the event loop runs and is the last.
    enum class NoTray { waitForOneStarting, giveUpAtOnce };

    // Shows the icon and watches that the tray takes it; `unavailable` says when it did not after every
    // try. The icon stays shown either way: it appears when a tray starts later.
    void show(NoTray noTray);

    TrayImage image() const { return image_; }
    QSystemTrayIcon& icon() { return icon_; }

signals:
    // No tray held the icon; `reason` says why, for the log.
    void unavailable(const QString& reason);

private:
    void follow(const DictationState& dictation);
    void check(int tried);

    QSystemTrayIcon icon_;
    TrayHost& host_;
    Timers& timers_;
    std::unique_ptr<ScheduledTask> nextCheck_;
    TrayImage image_ = TrayImage::idle;
    NoTray noTray_ = NoTray::waitForOneStarting;
};

} // namespace lark
