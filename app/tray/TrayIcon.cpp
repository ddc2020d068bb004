#include "app/tray/TrayIcon.h"

namespace lark {

TrayIcon::TrayIcon(TrayHost& host, Timers& timers, QObject* parent)
    : QObject(parent)
    , host_(host)
    , timers_(timers) {
    icon_.setToolTip(QStringLiteral("Wordlark"));
    icon_.setIcon(drawTrayImage(image_));
}

void TrayIcon::attach(AppState& state, QMenu* menu, std::function<void()> activated) {
    icon_.setContextMenu(menu);
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [activated = std::move(activated)](QSystemTrayIcon::ActivationReason reason) {
                // The right button opens the menu by itself.
                if (reason == QSystemTrayIcon::Trigger && activated) activated();
            });
    connect(&state, &AppState::dictationChanged, this, [this, &state] { follow(state.dictation()); });
    follow(state.dictation());
}

void TrayIcon::show(NoTray noTray) {
    noTray_ = noTray;
    icon_.show();
    // Started by the user where no tray runs, there is none to wait for: the first try is now.
    const bool noneToWaitFor = noTray == NoTray::giveUpAtOnce && !host_.isRunning();
    nextCheck_ = timers_.schedule(noneToWaitFor ? 0.0 : trySeconds, [this] { check(1); });
}

void TrayIcon::check(int tried) {
    if (host_.holdsIcon()) {
        nextCheck_.reset();
        return;
    }
    const bool running = host_.isRunning();
    if (tried >= tries || (!running && noTray_ == NoTray::giveUpAtOnce)) {
        nextCheck_.reset();
        emit unavailable(
            running ? QStringLiteral("the system tray did not take the icon after %1 tries").arg(tries)
                    : QStringLiteral("no system tray runs"));
        return;
    }
    if (running) {
        // Made afresh, the icon's window asks the tray to dock it again; a tray that is slow to take it
        // gets longer each time, so a late answer is not cut off by the next request.
        icon_.hide();
        icon_.show();
    }
    nextCheck_ = timers_.schedule(running ? trySeconds * (tried + 1) : trySeconds,
                                  [this, tried] { check(tried + 1); });
}

void TrayIcon::follow(const DictationState& dictation) {
    const TrayImage image = trayImage(dictation);
    if (image == image_) return;
    image_ = image;
    icon_.setIcon(drawTrayImage(image_));
}

} // namespace lark
