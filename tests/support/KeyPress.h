#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace lark::test {

// Presses and releases `key` where the keyboard would send it: to the widget with the focus in
// `window` (the window itself when none has it). A key that widget leaves goes on to its parents.
inline void pressKey(QWidget& window, QKeyCombination key) {
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(target, &release);
}

} // namespace lark::test
