#pragma once

#include <QAbstractItemView>
#include <QKeyEvent>

namespace lark {

// The keys that open the menu of the focused row, as a right click does: the menu key and Shift+F10.
inline bool opensRowMenu(const QKeyEvent& key) {
    return key.key() == Qt::Key_Menu || (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

// Where a row's menu opened from the keyboard shows (global): under the start of the row, which is
// scrolled into view first.
inline QPoint rowMenuPoint(QAbstractItemView& list, const QModelIndex& index) {
    list.scrollTo(index);
    const QRect row = list.visualRect(index);
    return list.viewport()->mapToGlobal(QPoint(row.left() + 16, row.bottom()));
}

} // namespace lark
