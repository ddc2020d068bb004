#include "app/windows/WindowPlacement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include <algorithm>

namespace lark {

void centreOnScreen(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    window.move(free.center() - QPoint(window.width() / 2, window.height() / 2));
}

void fixSizeToContent(QWidget& window, QSize least) {
    QLayout* layout = window.layout();
    if (!layout) {
        window.setFixedSize(least);
        return;
    }
    const QSize minimum = layout->totalMinimumSize();
    const int width = std::max(least.width(), minimum.width());
    const int needed =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    window.setFixedSize(width, std::max({least.height(), minimum.height(), needed}));
}

void bringToFront(QWidget& window) {
    if (!window.isVisible()) centreOnScreen(window);
    window.show();
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
}

} // namespace lark
