#include "tests/support/EveryWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace lark {
namespace {

// What a screen reader meets in a window, as Qt hands it to the desktop's accessibility bus.
struct Element {
    QString path; // roles from the window down, for the failure message
    QAccessible::Role role;
    QString name;
    bool focusable;
};

void walk(QAccessibleInterface* node, const QString& path, QList<Element>& found, int depth = 0) {
    if (!node || !node->isValid() || depth > 40) return;
    const QAccessible::State state = node->state();
    if (state.invisible) return;
    const QString here = path + QLatin1Char('/') + QString::number(int(node->role()), 16) + QLatin1Char(':') +
                         node->text(QAccessible::Name).left(24);
    found << Element{here, node->role(), node->text(QAccessible::Name), bool(state.focusable)};
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), here, found, depth + 1);
}

// Roles that carry information by themselves: a screen reader has nothing to say of them unnamed.
bool isInformative(QAccessible::Role role) {
    switch (role) {
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ProgressBar:
    case QAccessible::PageTabList:
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::EditableText:
        return true;
    default:
        return false;
    }
}

// Every window, section, tab, step and pill state: no focusable or informative element without a
// name, and every window announced as a frame or dialog (Qt's "client" reaches the bus as "filler").
TEST(WindowAccessibilityTest, EveryElementAScreenReaderMeetsHasANameAndEveryWindowARole) {
    test::EveryWindow windows;
    QStringList walked;
    windows.forEach([&](const QString& name, QWidget& window) {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
        ASSERT_TRUE(root) << name.toStdString();
        EXPECT_TRUE(root->role() == QAccessible::Window || root->role() == QAccessible::Dialog)
            << name.toStdString() << ": the window's role is " << int(root->role());
        EXPECT_FALSE(root->text(QAccessible::Name).isEmpty())
            << name.toStdString() << ": the window has no name";
        QList<Element> found;
        walk(root, name, found);
        for (const Element& element : found) {
            if (!element.name.trimmed().isEmpty()) continue;
            EXPECT_FALSE(element.focusable) << element.path.toStdString() << ": a Tab stop without a name";
            EXPECT_FALSE(isInformative(element.role)) << element.path.toStdString() << ": nameless";
        }
        walked << name;
    });
    EXPECT_EQ(walked.join(' '), "main-dictations main-dictionary main-usage settings-general settings-models "
                                "settings-dictionary settings-apps settings-history about user-guide "
                                "dictionary-sheet add-apps onboarding-1-welcome onboarding-2-permissions "
                                "onboarding-3-model pill-idle pill-recording pill-transcribing pill-status "
                                "pill-card");
}

// The names and roles a screen reader announces for the pill in each state, and for choices that are
// drawn as buttons but are exclusive, and for the dictionary's rows.
TEST(WindowAccessibilityTest, ExclusiveChoicesAreRadioButtonsRowsListItemsAndThePillSaysItsState) {
    test::EveryWindow windows;
    QStringList seen;
    const auto describe = [](QAccessibleInterface* node) {
        return QStringLiteral("%1 role %2%3")
            .arg(node->text(QAccessible::Name))
            .arg(int(node->role()))
            .arg(node->state().checked ? QStringLiteral(" checked") : QString());
    };
    windows.forEach([&](const QString& name, QWidget& window) {
        if (name.startsWith(u"pill-") && name != u"pill-card") {
            seen << name + QStringLiteral(": ") + describe(QAccessible::queryAccessibleInterface(&window));
            return;
        }
        if (name != u"settings-general" && name != u"pill-card" && name != u"main-dictionary") return;
        QList<QWidget*> widgets = window.findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            if (!widget->isVisible()) continue;
            const bool choice =
                qobject_cast<QPushButton*>(widget) && static_cast<QPushButton*>(widget)->isCheckable();
            const bool row = widget->metaObject()->className() == QByteArray("lark::VocabRow");
            if (!choice && !row) continue;
            seen << name + QStringLiteral(": ") + describe(QAccessible::queryAccessibleInterface(widget));
        }
    });
    const QString radio = QString::number(int(QAccessible::RadioButton));
    const QString item = QString::number(int(QAccessible::ListItem));
    const QString window = QString::number(int(QAccessible::Window));
    const QStringList expected = {
        "main-dictionary: Kubernetes, vocabulary word role " + item,
        "main-dictionary: kates, replaced with K8s role " + item,
        "settings-general: Top of screen role " + radio + " checked",
        "settings-general: Bottom of screen role " + radio,
        "pill-idle: Wordlark: ready role " + window,
        "pill-recording: Recording role " + window,
        "pill-transcribing: Transcribing… role " + window,
        "pill-status: Copied — paste with Ctrl+V role " + window,
        "pill-card: Formal role " + radio + " checked",
        "pill-card: Casual role " + radio,
        "pill-card: Illiterate role " + radio,
    };
    for (const QString& line : expected)
        EXPECT_TRUE(seen.contains(line))
            << line.toStdString() << "\n  seen:\n  " << seen.join("\n  ").toStdString();
}

} // namespace
} // namespace lark
