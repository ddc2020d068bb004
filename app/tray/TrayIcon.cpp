#include "app/tray/TrayIcon.h"

namespace lark {

TrayIcon::TrayIcon(AppState& state, QMenu* menu, std::function<void()> activated, QObject* parent)
    : QObject(parent) {
    icon_.setToolTip(QStringLiteral("Wordlark"));
    icon_.setContextMenu(menu);
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [activated = std::move(activated)](QSystemTrayIcon::ActivationReason reason) {
                // The right button opens the menu by itself.
                if (reason == QSystemTrayIcon::Trigger && activated) activated();
            });
    connect(&state, &AppState::dictationChanged, this, [this, &state] { follow(state.dictation()); });
    image_ = trayImage(state.dictation());
    icon_.setIcon(drawTrayImage(image_));
}

bool TrayIcon::show() {
    // Shown even without a tray: the icon appears when a panel with a tray starts after Wordlark.
    icon_.show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::follow(const DictationState& dictation) {
    const TrayImage image = trayImage(dictation);
    if (image == image_) return;
    image_ = image;
    icon_.setIcon(drawTrayImage(image_));
}

} // namespace lark
