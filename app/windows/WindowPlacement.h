#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace lark {

// Moves `window` to the middle of the primary screen's free area.
void centreOnScreen(QWidget& window);

// Fixes the size of `window` at `least`, or larger where its content needs more at the present font:
// as wide as what cannot wrap, and as tall as what wraps takes at that width.
void fixSizeToContent(QWidget& window, QSize least);

// Shows `window` in front of the others and makes it the active one. A window that is not on screen
// is centred first; one that is keeps the place the user gave it.
void bringToFront(QWidget& window);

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
