#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace lark {

// Moves `window` to the middle of the primary screen's free area, made smaller first where it would not
// fit there with its frame (a large font or desktop scale on a small screen). Its title bar opens below
// the strip the pill may take at the top of the screen wherever the screen leaves room for that.
void centreOnScreen(QWidget& window);
// Makes `window` fit the primary screen's free area with its frame and moves it inside, keeping its
// place where it already is inside.
void keepOnScreen(QWidget& window);

// Fixes the size of `window` at `least`, or larger where its content needs more at the present font:
// as wide as what cannot wrap, and as tall as what wraps takes at that width.
void fixSizeToContent(QWidget& window, QSize least);

// Shows `window` in front of the others and makes it the active one. A window that is not on screen
// is centred first; one that is keeps the place the user gave it.
void bringToFront(QWidget& window);

// The focused control of `window` shows its focus from the moment the window opens, not only after the
// first Tab (Qt draws the focus frame once the keyboard has moved the focus).
void showFocusAtOnce(QWidget& window);

// `key` closes `window` as its title bar's close button does, once no widget in it has used the key.
void closeOnKey(QWidget& window, QKeyCombination key);
inline void closeOnEscape(QWidget& window) {
    closeOnKey(window, QKeyCombination(Qt::Key_Escape));
}

// One window of a kind for the whole process: made on first use, kept when the user closes it (which
// only hides it), so the next opening shows the same window in the state it was left in.
template <typename Window> class SingleWindow {
public:
    explicit SingleWindow(std::function<std::unique_ptr<Window>()> make)
        : make_(std::move(make)) {}

    Window& window() {
        if (!window_) window_ = make_();
        return *window_;
    }
    // Null until the first opening.
    Window* existing() const { return window_.get(); }
    void bringToFront() { lark::bringToFront(window()); }

private:
    std::function<std::unique_ptr<Window>()> make_;
    std::unique_ptr<Window> window_;
};

} // namespace lark
