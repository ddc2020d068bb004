#pragma once

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QObject>

#include <functional>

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

// The keys of a list's current row: the menu key and Shift+F10 open its menu where rowMenuPoint says;
// `otherKey` may take any other key (true when it did). Keys go on to the list while no row is current.
class RowKeyFilter final : public QObject {
public:
    using OpenMenu = std::function<void(const QModelIndex& row, const QPoint& at)>;
    using OtherKey = std::function<bool(const QKeyEvent& key, const QModelIndex& row)>;

    RowKeyFilter(QAbstractItemView& list, OpenMenu openMenu, OtherKey otherKey)
        : QObject(&list)
        , list_(list)
        , openMenu_(std::move(openMenu))
        , otherKey_(std::move(otherKey)) {
        list.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &list_ || event->type() != QEvent::KeyPress) return false;
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const QModelIndex current = list_.currentIndex();
        if (!current.isValid()) return false;
        if (opensRowMenu(key)) {
            openMenu_(current, rowMenuPoint(list_, current));
            return true;
        }
        return otherKey_ && otherKey_(key, current);
    }

private:
    QAbstractItemView& list_;
    OpenMenu openMenu_;
    OtherKey otherKey_;
};

} // namespace lark
