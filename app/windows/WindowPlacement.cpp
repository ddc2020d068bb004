#include "app/windows/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace lark {

void centreOnScreen(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    window.move(free.center() - QPoint(window.width() / 2, window.height() / 2));
}

void bringToFront(QWidget& window) {
    if (!window.isVisible()) centreOnScreen(window);
    window.show();
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
}

} // namespace lark
