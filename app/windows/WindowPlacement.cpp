#include "app/windows/WindowPlacement.h"

#include "app/pill/PillGeometry.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace lark {

namespace {

// The frame the window manager puts around `window`: known once it is on screen, else a usual title
// bar above and a thin border elsewhere.
QMargins frameOf(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    const QMargins known = handle ? handle->frameMargins() : QMargins();
    if (!known.isNull()) return known;
    constexpr int border = 2;
    constexpr int title = 26;
    return {border, title, border, border};
}

// Shrinks `window` to fit `room`, whatever its minimum or fixed size asks for.
void shrinkTo(QWidget& window, QSize room) {
    const QSize fitted = window.size().boundedTo(room);
    if (fitted == window.size()) return;
    window.setMinimumSize(window.minimumSize().boundedTo(fitted));
    window.setMaximumSize(window.maximumSize().boundedTo(window.maximumSize().expandedTo(fitted)));
    window.resize(fitted);
}

// Moves `window` inside `free` with its frame, and below `clearTop` where it is short enough.
void keepInside(QWidget& window, const QRect& free, int clearTop) {
    const QMargins frame = frameOf(window);
    shrinkTo(window, free.size().shrunkBy(frame));
    const QSize outer = window.size().grownBy(frame);
    // move() places the frame's corner.
    const int x = std::max(free.left(), std::min(window.pos().x(), free.right() + 1 - outer.width()));
    const int y = std::max(
        free.top(), std::min(std::max(window.pos().y(), clearTop), free.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != window.pos()) window.move(x, y);
}

} // namespace

void centreOnScreen(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    shrinkTo(window, free.size().shrunkBy(frame));
    // The pill may stand in a strip at the top of the screen: a window that opens there would have its
    // title bar under it. One that can be smaller without cutting its content is made to fit below.
    const int clearTop = free.top() + PillGeometry::topBand();
    shrinkTo(window, QSize(free.width(), free.bottom() + 1 - clearTop)
                         .shrunkBy(frame)
                         .expandedTo(window.minimumSize().boundedTo(window.size())));
    window.move(free.center() - QPoint(window.width() / 2, window.height() / 2));
    keepInside(window, free, clearTop);
}

void keepOnScreen(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    keepInside(window, free, free.top());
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
// Qt draws focus frames only in a window whose focus the keyboard moved, and forgets that whenever the
// window is shown: it is said again as the window shows and comes to the front.
class FocusShower final : public QObject {
public:
    explicit FocusShower(QWidget& window)
        : QObject(&window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
            static_cast<QWidget*>(watched)->setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }
};
} // namespace

void showFocusAtOnce(QWidget& window) {
    new FocusShower(window);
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
