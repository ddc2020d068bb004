#include "app/windows/WindowPlacement.h"

#include <QGuiApplication>
#include <QKeyEvent>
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

namespace {
// Sees the keys that reach the window itself: those no widget in it took (a combo box's open list, a
// sheet's Cancel) go on to close it.
class KeyCloser final : public QObject {
public:
    KeyCloser(QWidget& window, QKeyCombination key)
        : QObject(&window)
        , key_(key) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* press = static_cast<QKeyEvent*>(event);
        if (press->keyCombination() != key_) return false;
        static_cast<QWidget*>(watched)->close();
        return true;
    }

private:
    QKeyCombination key_;
};
} // namespace

void closeOnKey(QWidget& window, QKeyCombination key) {
    new KeyCloser(window, key);
}

} // namespace lark
