#pragma once

#include <QAccessible>
#include <QWidget>

namespace lark {

// Gives `widget` the role a screen reader announces for it where Qt's own guess is wrong: a top-level
// window of plain QWidget as a frame or dialog (Qt says "filler"), a row widget as a list item, a
// checkable button of an exclusive group as a radio button (Qt says "check box"). Call it before the
// widget is shown.
void setAccessibleRole(QWidget& widget, QAccessible::Role role);

} // namespace lark
