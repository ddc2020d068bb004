#include "app/windows/AccessibleRole.h"

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace lark {

namespace {

const char* const roleProperty = "larkAccessibleRole";

// A checkable button that is one of several exclusive choices: named by its text, checked while
// chosen, and pressed by the screen reader's action as by a click.
class ChoiceButtonAccessible final : public QAccessibleWidget {
public:
    explicit ChoiceButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override {
        // Named by its own label, not by the group box around it as Qt's guess would have it.
        if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
        if (!button()->accessibleName().isEmpty()) return button()->accessibleName();
        // The label without its mnemonic marks ("&&" is an ampersand).
        QString name;
        const QString label = button()->text();
        for (qsizetype i = 0; i < label.size(); ++i) {
            if (label[i] == u'&' && i + 1 < label.size()) ++i;
            name += label[i];
        }
        return name;
    }

    QAccessible::State state() const override {
        QAccessible::State now = QAccessibleWidget::state();
        now.checkable = true;
        now.checked = button()->isChecked();
        return now;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction() && button()->isEnabled()) {
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* roledInterface(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const auto chosen = QAccessible::Role(role.toInt());
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && chosen == QAccessible::RadioButton)
        return new ChoiceButtonAccessible(button);
    return new QAccessibleWidget(widget, chosen);
}

} // namespace

void setAccessibleRole(QWidget& widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(&roledInterface);
        return true;
    }();
    (void)installed;
    widget.setProperty(roleProperty, int(role));
    // An interface Qt made already (an accessibility event of the widget's set-up) is made anew.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
        made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace lark
