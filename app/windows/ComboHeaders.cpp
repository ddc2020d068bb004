#include "app/windows/ComboHeaders.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStandardItemModel>

#include <vector>

namespace lark {

namespace {

const char* const headedProperty = "larkComboHeaders";

QComboBox* headedComboOf(QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (!view || !view->parent()) return nullptr;
    // The pop-up's frame sits between the combo and its list.
    auto* combo = qobject_cast<QComboBox*>(view->parent()->parent());
    if (!combo || combo->view() != view || !combo->property(headedProperty).toBool()) return nullptr;
    return combo;
}

// A row of the pop-up as a screen reader meets it: named by its text, and disabled and unselectable
// when it is a header, as its flags say.
class ComboRowAccessible final : public QAccessibleInterface {
public:
    ComboRowAccessible(QAbstractItemView& view, const QModelIndex& index)
        : view_(&view)
        , index_(index) {}

    bool isValid() const override { return view_ && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid() || kind != QAccessible::Name) return {};
        const QVariant told = index_.data(Qt::AccessibleTextRole);
        return told.isValid() ? told.toString() : index_.data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect place = view_->visualRect(index_);
        return QRect(view_->viewport()->mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        const Qt::ItemFlags flags = index_.flags();
        state.disabled = !(flags & Qt::ItemIsEnabled);
        state.selectable = state.focusable = bool(flags & Qt::ItemIsSelectable);
        state.selected = view_->selectionModel() && view_->selectionModel()->isSelected(index_);
        state.focused = view_->currentIndex() == index_;
        state.invisible =
            !view_->isVisible() || !view_->viewport()->rect().intersects(view_->visualRect(index_));
        return state;
    }

    QModelIndex index() const { return index_; }

private:
    QPointer<QAbstractItemView> view_;
    QPersistentModelIndex index_;
};

// The pop-up's list: its children are the rows of the combo's column, in order, so the child a focus
// event names is the row under the keyboard.
class ComboListAccessible final : public QAccessibleWidget {
public:
    explicit ComboListAccessible(QAbstractItemView& view, QComboBox& combo)
        : QAccessibleWidget(&view, QAccessible::List)
        , combo_(&combo) {}

    ~ComboListAccessible() override {
        for (QAccessible::Id id : rows_)
            QAccessible::deleteAccessibleInterface(id);
    }

    // The combo, whose child the list is (not the pop-up's frame between them).
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(combo_); }

    int childCount() const override { return combo_ ? view()->model()->rowCount(view()->rootIndex()) : 0; }

    QAccessibleInterface* child(int at) const override {
        if (!combo_ || at < 0 || at >= childCount()) return nullptr;
        const QModelIndex index = view()->model()->index(at, combo_->modelColumn(), view()->rootIndex());
        // Rows once made stay the same element while they last; those of a refilled list are let go.
        std::erase_if(rows_, [](QAccessible::Id id) {
            QAccessibleInterface* row = QAccessible::accessibleInterface(id);
            if (row && row->isValid()) return false;
            if (row) QAccessible::deleteAccessibleInterface(id);
            return true;
        });
        for (QAccessible::Id id : rows_) {
            auto* row = static_cast<ComboRowAccessible*>(QAccessible::accessibleInterface(id));
            if (row->index() == index) return row;
        }
        auto* row = new ComboRowAccessible(*view(), index);
        rows_.push_back(QAccessible::registerAccessibleInterface(row));
        return row;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const ComboRowAccessible*>(child);
        return row && row->isValid() && row->index().parent() == view()->rootIndex() ? row->index().row()
                                                                                     : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    QPointer<QComboBox> combo_;
    mutable std::vector<QAccessible::Id> rows_;
};

QAccessibleInterface* headedListInterface(const QString&, QObject* object) {
    QComboBox* combo = headedComboOf(object);
    return combo ? new ComboListAccessible(*combo->view(), *combo) : nullptr;
}

} // namespace

void addComboHeader(QComboBox& combo, const QString& text) {
    static const bool installed = [] {
        QAccessible::installFactory(&headedListInterface);
        return true;
    }();
    (void)installed;
    if (!combo.property(headedProperty).toBool()) {
        combo.setProperty(headedProperty, true);
        // An interface Qt made already for the pop-up's list is made anew.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(combo.view());
            made && !dynamic_cast<ComboListAccessible*>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    auto* header = new QStandardItem(text);
    header->setFlags(Qt::NoItemFlags);
    // A disabled item's grey is not meant to be read; a header is.
    header->setForeground(combo.palette().color(QPalette::Active, QPalette::Text));
    QFont font = combo.font();
    font.setBold(true);
    header->setFont(font);
    qobject_cast<QStandardItemModel*>(combo.model())->appendRow(header);
}

} // namespace lark
