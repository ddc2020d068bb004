#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include <utility>

namespace lark::test {

// Presses and releases `key` where the keyboard would send it: to the widget with the focus in
// `window` (the window itself when none has it). A key that widget leaves goes on to its parents.
// `text` is what the key types, as the keyboard reports it (" " for Space).
inline void pressKey(QWidget& window, QKeyCombination key, const QString& text = {}) {
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers(), text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers(), text);
    QApplication::sendEvent(target, &release);
}

// The keys that open the menu of what has the focus, with their names.
inline const std::pair<const char*, QKeyCombination> menuKeys[] = {
    {"menu key", QKeyCombination(Qt::Key_Menu)},
    {"Shift+F10", QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)},
};

// The menu that is open now, or null.
inline QMenu* openMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

} // namespace lark::test
