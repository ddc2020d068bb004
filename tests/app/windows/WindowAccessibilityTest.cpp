#include "tests/support/EveryWindow.h"
#include "tests/support/KeyPress.h"

#include "kit/models/STTProvider.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace lark {
namespace {

// What a screen reader meets in a window, as Qt hands it to the desktop's accessibility bus.
struct Element {
    QString path; // roles from the window down, for the failure message
    QAccessible::Role role;
    QString name;
    bool focusable;
    QAccessible::Role parentRole;
};

void walk(QAccessibleInterface* node, const QString& path, QList<Element>& found, int depth = 0,
          QAccessible::Role parentRole = QAccessible::NoRole) {
    if (!node || !node->isValid() || depth > 40) return;
    const QAccessible::State state = node->state();
    if (state.invisible) return;
    const QString here = path + QLatin1Char('/') + QString::number(int(node->role()), 16) + QLatin1Char(':') +
                         node->text(QAccessible::Name).left(24);
    found << Element{here, node->role(), node->text(QAccessible::Name), bool(state.focusable), parentRole};
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), here, found, depth + 1, node->role());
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
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::ListItem:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
        return true;
    default:
        return false;
    }
}

// Roles that reach the desktop's accessibility bus as "unknown": a screen reader can say nothing of them.
bool isUnknownOnTheBus(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Grip:
    case QAccessible::Sound:
    case QAccessible::Caret:
    case QAccessible::Indicator:
    case QAccessible::Clock:
    case QAccessible::UserRole:
        return true;
    default:
        return false;
    }
}

// Roles that announce a window (Qt's "border" reaches the bus as "frame").
bool isWindowRole(QAccessible::Role role) {
    return role == QAccessible::Window || role == QAccessible::Dialog || role == QAccessible::Border;
}

// Every window, section, tab, step and pill state: no focusable or informative element without a
// name, and every window announced as a frame or dialog (Qt's "client" reaches the bus as "filler");
// inside it no role the bus calls unknown, no window's role, and a list's rows are list items.
TEST(WindowAccessibilityTest, EveryElementAScreenReaderMeetsHasANameAndEveryWindowARole) {
    test::EveryWindow windows;
    // An application without dictation, so the Apps tab shows its list.
    windows.harness.disabledApps.add(windows.harness.desktopFile("notes.desktop", "Notes"));
    QStringList walked;
    QStringList lists;
    windows.forEach([&](const QString& name, QWidget& window) {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
        ASSERT_TRUE(root) << name.toStdString();
        EXPECT_TRUE(root->role() == QAccessible::Window || root->role() == QAccessible::Dialog)
            << name.toStdString() << ": the window's role is " << int(root->role());
        EXPECT_FALSE(root->text(QAccessible::Name).isEmpty())
            << name.toStdString() << ": the window has no name";
        QList<Element> found;
        walk(root, name, found);
        for (const Element& element : found.mid(1)) {
            EXPECT_FALSE(isUnknownOnTheBus(element.role)) << element.path.toStdString() << ": role unknown";
            EXPECT_FALSE(isWindowRole(element.role))
                << element.path.toStdString() << ": a window's role inside the window";
            if (element.parentRole == QAccessible::List) {
                EXPECT_EQ(element.role, QAccessible::ListItem)
                    << element.path.toStdString() << ": a list's row that is no list item";
            }
            if (element.role == QAccessible::List) lists << name + QStringLiteral(": ") + element.name;
        }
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
    for (const char* list : {"main-dictations: Dictations", "main-dictionary: Dictionary entries",
                             "settings-apps: Apps with dictation disabled", "add-apps: Applications"})
        EXPECT_TRUE(lists.contains(QLatin1String(list)))
            << list << "\n  lists:\n  " << lists.join("\n  ").toStdString();
}

// The speech model's pop-up as a screen reader reads it: the providers' headers are rows that cannot be
// chosen, told as disabled and not selectable; the models are enabled and selectable, and the row under
// the keyboard is the one reported as the focus.
TEST(WindowAccessibilityTest, TheModelPickersProviderHeadersAreToldAsDisabledRows) {
    test::EveryWindow windows;
    QStringList headers;
    for (STTProvider provider : STTProviders::allCases)
        headers << displayName(provider);
    windows.forEach([&](const QString& name, QWidget& window) {
        if (name != u"settings-models") return;
        auto* combo = window.findChild<QComboBox*>(QStringLiteral("speechModel"));
        ASSERT_TRUE(combo);
        combo->showPopup();
        QCoreApplication::processEvents();
        combo->view()->setCurrentIndex(combo->model()->index(1, 0));
        QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(combo);
        ASSERT_TRUE(picker);
        QAccessibleInterface* list = nullptr;
        for (int i = 0; i < picker->childCount() && !list; ++i)
            if (picker->child(i) && picker->child(i)->role() == QAccessible::List) list = picker->child(i);
        ASSERT_TRUE(list) << "the pop-up's list is not the combo's child";
        ASSERT_EQ(list->childCount(), combo->count());
        int headersSeen = 0;
        for (int row = 0; row < list->childCount(); ++row) {
            QAccessibleInterface* item = list->child(row);
            ASSERT_TRUE(item) << "row " << row;
            const QString text = item->text(QAccessible::Name);
            EXPECT_EQ(text, combo->itemText(row)) << "row " << row;
            EXPECT_EQ(item->role(), QAccessible::ListItem) << text.toStdString();
            EXPECT_EQ(list->indexOfChild(item), row) << text.toStdString();
            const QAccessible::State state = item->state();
            const bool header = headers.contains(text);
            headersSeen += header ? 1 : 0;
            EXPECT_EQ(bool(state.disabled), header) << text.toStdString() << ": disabled";
            EXPECT_EQ(bool(state.selectable), !header) << text.toStdString() << ": selectable";
            EXPECT_EQ(bool(state.focusable), !header) << text.toStdString() << ": focusable";
            EXPECT_EQ(bool(state.focused), row == 1) << text.toStdString() << ": under the keyboard";
        }
        EXPECT_EQ(headersSeen, headers.size());
        combo->hidePopup();
        QCoreApplication::processEvents();
    });
}

// The user guide's links are elements of the page a screen reader can walk to; Tab moves between them,
// and each is reported to screen readers as the focus: a link named by its text, inside the page; its
// press action follows it.
TEST(WindowAccessibilityTest, TheGuidesLinksAreChildrenOfItsPageReachedByTabAndReportedAsTheFocus) {
    test::EveryWindow windows;
    UserGuideWindow window(LarkKit::userGuideFolder(), windows.opener, [](const QString&) {});
    bringToFront(window);
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    QTextBrowser* page = window.browser();
    page->setFocus(Qt::TabFocusReason);
    const QUrl start = page->source();

    // Each link Tab reaches, as the element reported to screen readers as the focus.
    auto* guide = static_cast<UserGuideBrowser*>(page);
    QStringList reported;
    for (int i = 0; i < 2; ++i) {
        test::pressKey(window, QKeyCombination(Qt::Key_Tab));
        QAccessibleInterface* node = guide->announcedLink();
        if (!node) continue;
        // A child of the page's view, which is the page's child: a reader walking the tree finds it.
        QAccessibleInterface* parent = node->parent();
        const bool inGuide = parent && parent->object() == page->viewport() && parent->parent() &&
                             parent->parent()->object() == page &&
                             parent->child(parent->indexOfChild(node)) == node;
        reported << QString::number(int(node->role())) + QStringLiteral(": ") +
                        node->text(QAccessible::Name) +
                        (node->state().focused ? QStringLiteral(" focused") : QString()) +
                        (inGuide ? QStringLiteral(" in the guide") : QString());
    }
    const QString link = QString::number(int(QAccessible::Link));
    EXPECT_EQ(reported, (QStringList{link + ": Dictating and hands-free mode focused in the guide",
                                     link + ": The tray menu and the pill focused in the guide"}));
    EXPECT_TRUE(page->hasFocus()) << "the links are inside the page";

    // Every link of the page is a child element of the page's view, in reading order.
    QAccessibleInterface* pageElement = QAccessible::queryAccessibleInterface(page);
    ASSERT_TRUE(pageElement);
    QStringList children;
    for (int i = 0; i < pageElement->childCount(); ++i) {
        QAccessibleInterface* part = pageElement->child(i);
        if (!part || part->object() != page->viewport()) continue;
        for (int j = 0; j < part->childCount(); ++j)
            children << QString::number(int(part->child(j)->role())) + QStringLiteral(": ") +
                            part->child(j)->text(QAccessible::Name);
    }
    QStringList links;
    for (const UserGuideBrowser::PageLink& each : guide->pageLinks())
        links << link + QStringLiteral(": ") + each.text;
    EXPECT_EQ(children, links);
    ASSERT_GE(children.size(), 2);
    EXPECT_EQ(children.mid(0, 2),
              (QStringList{link + ": Dictating and hands-free mode", link + ": The tray menu and the pill"}));

    // A screen reader's press on the link follows it, as Return would.
    const std::optional<UserGuideBrowser::FocusedLink> focused = guide->focusedLink();
    ASSERT_TRUE(focused && guide->announcedLink() && guide->announcedLink()->actionInterface());
    guide->announcedLink()->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_NE(page->source(), start) << "the link led nowhere: " << focused->url.toString().toStdString();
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
