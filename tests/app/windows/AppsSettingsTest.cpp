/*
 * Drives the settings tab that lists the applications where dictation is disabled, and the chooser
 * that adds to it. The fixture writes desktop entries into a temporary applications folder; the
 * chooser reads them in the background, so tests wait for it before touching its rows. What the
 * user chooses ends up in the harness's disabledApps store, which the tab shows and follows. Much
 * of the work is done with simulated keys, because search, tab order and focus are part of what is
 * tested.
 */
#include "app/windows/AppsSettings.h"

#include "app/windows/AppChooser.h"
#include "tests/support/EventLoop.h"
#include "tests/support/KeyPress.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/SettingsHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

class AppsSettingsTest : public ::testing::Test {
protected:
    // A fixed locale keeps sorting and texts the same on every machine. It applies to the whole
    // process, which is why TearDown puts the system's back.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Running an entry would leave this file behind.
        const QByteArray exec = "Exec=touch " + QFile::encodeName(ranMarker) + "\n";
        // Three entries should be listed and two should not: one asks to stay out of menus and one
        // is marked hidden. Kate lies in a subfolder and names its window class, and its
        // identifier is "kate"; Zebra's is its file name without the ending.
        harness.desktopFile("org.example.Zebra.desktop", "Zebra Notes", exec);
        harness.desktopFile("kde/kate.desktop", "Kate", "StartupWMClass=kate\n" + exec);
        harness.desktopFile("games.desktop", "arcade", exec);
        harness.desktopFile("helper.desktop", "Mime Helper", "NoDisplay=true\n" + exec);
        harness.desktopFile("gone.desktop", "Gone", "Hidden=true\n" + exec);
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // The chooser with the installed applications listed.
    AppChooser* openChooser(AppsSettings& tab) {
        // The tab hands out the chooser while its list is still loading, so rows are safe to look
        // up only after this wait.
        AppChooser* chooser = tab.addApps();
        EXPECT_TRUE(test::runEventLoopUntil([&] { return chooser->isLoaded(); }, 5s));
        return chooser;
    }
    // Returns the rows in list order with a mark on the selected ones. Rows hidden by a search are
    // included, so tests of the search check isHidden() themselves.
    static QStringList listed(AppChooser& chooser) {
        QStringList names;
        auto* list = chooser.findChild<QListWidget*>();
        for (int row = 0; row < list->count(); ++row)
            names << list->item(row)->text() + (list->item(row)->isSelected() ? " (chosen)" : "");
        return names;
    }
    // Selects one row by its exact name and leaves earlier choices in place, so calling it twice
    // chooses two applications.
    static void choose(AppChooser& chooser, const QString& name) {
        auto* list = chooser.findChild<QListWidget*>();
        const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        found.front()->setSelected(true);
    }
    // One "identifier name" string per stored application, in the store's own order, such as "kate
    // Kate".
    QStringList names() const {
        QStringList list;
        for (const DisabledApp& app : harness.disabledApps.apps())
            list << app.bundleID + " " + app.name;
        return list;
    }
    // Each character as the keyboard types it into `field`, the search following every one.
    static void type(QLineEdit& field, const QString& text) {
        for (const QChar c : text) {
            // The typed text travels in the event, and the key code is left unknown because the
            // field inserts the text.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&field, &key);
        }
    }
    // Sends the key straight to the given widget, whatever holds the focus. Tests about focus use
    // test::pressKey instead.
    static void press(QWidget& widget, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }

    // Must stay above ranMarker, whose initialiser asks the harness for its folder.
    test::SettingsHarness harness;
    QString ranMarker = harness.folder.file("ran");
};

TEST_F(AppsSettingsTest, AnEmptyListSaysDictationIsEnabledEverywhere) {
    AppsSettings tab(harness.disabledApps, {harness.applications});
    tab.resize(720, 420);
    tab.show();
    // The two widgets take each other's place, so one being visible has to mean that the other is
    // not.
    EXPECT_TRUE(tab.findChild<QWidget*>("emptyState")->isVisible());
    EXPECT_FALSE(tab.findChild<QWidget*>("appList")->isVisible());
    test::saveScreenshot(tab, "settings-apps-empty");
}

TEST_F(AppsSettingsTest, SeveralAppsAreAddedFromTheApplicationsFolderWithoutRunningAny) {
    AppsSettings tab(harness.disabledApps, {harness.applications});
    tab.show();
    AppChooser* chooser = openChooser(tab);
    EXPECT_EQ(listed(*chooser), (QStringList{"arcade", "Kate", "Zebra Notes"}))
        << "sorted by name without regard to case; hidden and menu-less entries left out";
    // The button is found by its label, since the chooser has other buttons as well.
    QPushButton* disable = nullptr;
    for (QPushButton* button : chooser->findChildren<QPushButton*>())
        if (button->text() == "Disable Dictation Key") disable = button;
    ASSERT_TRUE(disable);
    EXPECT_FALSE(disable->isEnabled()) << "nothing chosen yet";
    // Chosen in the reverse of the order expected below: the store lists Kate first, by name.
    choose(*chooser, "Zebra Notes");
    choose(*chooser, "Kate");
    EXPECT_TRUE(disable->isEnabled());
    test::saveScreenshot(*chooser, "settings-apps-chooser");
    // A QPointer turns null when its object is deleted, so it can still be asked after the chooser
    // is gone.
    const QPointer<AppChooser> open(chooser);
    disable->click();
    EXPECT_EQ(names(), (QStringList{"kate Kate", "org.example.Zebra Zebra Notes"}));
    EXPECT_FALSE(open->isVisible()) << "the chooser closed";
    // Closing schedules the deletion for later, and no event loop runs here to carry it out.
    // Sending those events by hand shows that the chooser is really deleted and not just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());
    EXPECT_FALSE(QFile::exists(ranMarker)) << "no entry's command ran";
}

TEST_F(AppsSettingsTest, NamesLineUpWhateverTheWidthsOfTheApplicationsIcons) {
    // Writes a picture of the given size and returns its path, ready to go into an "Icon=" line.
    const auto picture = [&](const QString& name, QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        const QString path = harness.folder.file(name);
        EXPECT_TRUE(image.save(path));
        return path.toUtf8();
    };
    // Two extreme shapes, four times as wide as high and the reverse. Both are written before the
    // chooser reads the folder. Kate, which has no icon line, is the third case.
    harness.desktopFile("wide.desktop", "Wide", "Icon=" + picture("wide.png", QSize(96, 24)) + "\n");
    harness.desktopFile("narrow.desktop", "Narrow", "Icon=" + picture("narrow.png", QSize(12, 48)) + "\n");
    AppsSettings tab(harness.disabledApps, {harness.applications});
    AppChooser* chooser = openChooser(tab);
    chooser->show();
    auto* list = chooser->findChild<QListWidget*>();
    QList<int> textStarts;
    for (const char* name : {"Wide", "Narrow", "Kate"}) {
        const QList<QListWidgetItem*> found = list->findItems(QString::fromLatin1(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        // Where the list's delegate puts the name: after the icon as its picture is drawn.
        struct Delegate : QStyledItemDelegate {
            using QStyledItemDelegate::initStyleOption;
        } delegate;
        // Fills in the options a delegate would paint this row with, then asks the style where its
        // text begins. Comparing the left edges finds a shift that the item's data alone would not
        // show.
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualItemRect(found.front());
        option.decorationSize = list->iconSize();
        delegate.initStyleOption(&option, list->model()->index(list->row(found.front()), 0));
        textStarts << list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list).left();
        // An icon that reports the full icon size for either shape takes up the same room in every
        // row, and so the names line up.
        EXPECT_EQ(found.front()->icon().actualSize(list->iconSize()), list->iconSize()) << name;
    }
    EXPECT_EQ(textStarts[0], textStarts[1]);
    EXPECT_EQ(textStarts[1], textStarts[2]);
}

TEST_F(AppsSettingsTest, BrowseAddsAnEntryFromElsewhereAndSkipsWhatIsNoApplication) {
    AppsSettings tab(harness.disabledApps, {harness.applications});
    AppChooser* chooser = openChooser(tab);
    const QString elsewhere = harness.desktopFile(harness.folder.file("Downloads/tool.desktop"), "Tool");
    const QString notAnEntry = harness.folder.file("Downloads/notes.desktop");
    QFile file(notAnEntry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just text\n");
    file.close();
    // Takes the same list of paths a file dialog would give. The second file has the right ending
    // but no desktop entry inside, and is passed over without spoiling the first.
    chooser->addDesktopFiles({elsewhere, notAnEntry});
    // The added entry goes to the end and is already chosen; sorted by name it would stand before
    // Zebra Notes.
    EXPECT_EQ(listed(*chooser), (QStringList{"arcade", "Kate", "Zebra Notes", "Tool (chosen)"}));
    press(*chooser, Qt::Key_Return);
    EXPECT_EQ(names(), QStringList{"tool Tool"});
}

// With the keyboard alone: a search, Tab to the list, Space, then the add button. Space acts on the row
// the search left at the top, never on one the search hid.
TEST_F(AppsSettingsTest, SpaceAfterASearchChoosesTheFirstRowInSight) {
    harness.desktopFile("notepad.desktop", "Notepad");
    // The search ignores case and matches anywhere in a name: "note" finds both Notepad and Zebra
    // Notes. In the last case two steps down from arcade lead to Notepad, which "bra" then hides,
    // so the choice has to fall on Zebra Notes.
    const struct {
        const char* name;
        const char* typed;
        QStringList shown;
        // Then Down this many times in the list, and a search made narrower by this text.
        int downs;
        const char* narrowed;
        const char* added;
    } cases[] = {
        {"the first row hidden", "kat", {"Kate"}, 0, "", "kate Kate"},
        {"several hidden", "note", {"Notepad", "Zebra Notes"}, 0, "", "notepad Notepad"},
        {"none hidden", "a", {"arcade", "Kate", "Notepad", "Zebra Notes"}, 0, "", "games arcade"},
        {"a narrower search after moving down",
         "e",
         {"arcade", "Kate", "Notepad", "Zebra Notes"},
         2,
         "bra",
         "org.example.Zebra Zebra Notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case added, or names() would return more than the one entry
        // expected.
        harness.disabledApps.setApps({});
        AppsSettings tab(harness.disabledApps, {harness.applications});
        tab.show();
        AppChooser* chooser = openChooser(tab);
        // Keys and focus changes go through the active window, so the chooser has to be it before
        // the search gets the focus.
        QApplication::setActiveWindow(chooser);
        auto* search = chooser->findChild<QLineEdit*>();
        auto* list = chooser->findChild<QListWidget*>();
        search->setFocus(Qt::OtherFocusReason);
        type(*search, QString::fromLatin1(c.typed));
        QStringList shown;
        // The search hides rows and does not remove them, so they are still counted and have to be
        // filtered out here.
        for (int row = 0; row < list->count(); ++row)
            if (!list->item(row)->isHidden()) shown << list->item(row)->text();
        EXPECT_EQ(shown, c.shown);
        test::pressKey(*chooser, QKeyCombination(Qt::Key_Tab));
        // Stops here if Tab landed elsewhere, as the arrow and Space keys below would then go to
        // the wrong widget.
        ASSERT_EQ(chooser->focusWidget(), list);
        if (c.downs > 0) {
            for (int i = 0; i < c.downs; ++i)
                test::pressKey(*chooser, QKeyCombination(Qt::Key_Down));
            // Arriving by Backtab makes a Qt line edit select its text, so what is typed next
            // replaces the first search.
            search->setFocus(Qt::BacktabFocusReason);
            type(*search, QString::fromLatin1(c.narrowed));
            test::pressKey(*chooser, QKeyCombination(Qt::Key_Tab));
        }
        // Space acts on the current item. It must exist and be visible, or the key would choose
        // nothing or a row the user cannot see.
        ASSERT_TRUE(list->currentItem());
        EXPECT_FALSE(list->currentItem()->isHidden()) << list->currentItem()->text().toStdString();
        test::pressKey(*chooser, QKeyCombination(Qt::Key_Space), QStringLiteral(" "));
        for (QPushButton* button : chooser->findChildren<QPushButton*>())
            if (button->text() == "Disable Dictation Key") button->click();
        EXPECT_EQ(names(), QStringList{QString::fromLatin1(c.added)});
    }
}

// A search that matches nothing leaves nothing for Space to choose.
TEST_F(AppsSettingsTest, SpaceAfterASearchThatMatchesNothingChoosesNothing) {
    AppsSettings tab(harness.disabledApps, {harness.applications});
    tab.show();
    AppChooser* chooser = openChooser(tab);
    QApplication::setActiveWindow(chooser);
    auto* search = chooser->findChild<QLineEdit*>();
    auto* list = chooser->findChild<QListWidget*>();
    search->setFocus(Qt::OtherFocusReason);
    // None of the three listed names contains this text, so every row is hidden.
    type(*search, QStringLiteral("gedit"));
    list->setFocus(Qt::TabFocusReason);
    test::pressKey(*chooser, QKeyCombination(Qt::Key_Space), QStringLiteral(" "));
    EXPECT_TRUE(chooser->chosenFiles().isEmpty()) << chooser->chosenFiles().join(", ").toStdString();
    // Return confirms whatever is chosen; with nothing chosen, the store must stay empty.
    test::pressKey(*chooser, QKeyCombination(Qt::Key_Return));
    EXPECT_TRUE(harness.disabledApps.apps().isEmpty());
}

// Tab goes down the rows, then to "Add App…" below them, also after the list changed while on screen.
TEST_F(AppsSettingsTest, AddAppComesAfterTheRowsInTheTabOrder) {
    // Added before the tab exists, so the first row comes from the initial contents and the
    // second, further down, from a change while on screen.
    harness.disabledApps.add(harness.applications + "/kde/kate.desktop");
    // What comes before the tab in its window (the settings' tab bar).
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton("Before", &window);
    layout->addWidget(before);
    layout->addWidget(new AppsSettings(harness.disabledApps, {harness.applications}, &window));
    window.show();
    QApplication::setActiveWindow(&window);
    // Starts at the button before the tab and presses Tab until the focus returns there, noting
    // each stop. Row buttons are named by their accessible name, others by their text, and "?"
    // stands for something that is no button. Ten stops are the limit, in case the focus never
    // comes back.
    const auto tabOrder = [&] {
        QStringList stops;
        before->setFocus(Qt::TabFocusReason);
        do {
            auto* button = qobject_cast<QAbstractButton*>(window.focusWidget());
            stops << (!button                              ? QStringLiteral("?")
                      : button->accessibleName().isEmpty() ? button->text()
                                                           : button->accessibleName());
            test::pressKey(window, QKeyCombination(Qt::Key_Tab));
        } while (window.focusWidget() != before && stops.size() < 10);
        return stops;
    };
    EXPECT_EQ(tabOrder(), (QStringList{"Before", "Re-enable dictation in Kate", "Add App…"}));
    // "arcade" sorts before Kate, so the new row belongs above the existing one, and the tab order
    // has to follow the rows and not the order in which they were made.
    harness.disabledApps.add(harness.applications + "/games.desktop");
    // Carries out deletions the change may have scheduled, so the second walk meets just the
    // current rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tabOrder(), (QStringList{"Before", "Re-enable dictation in arcade",
                                       "Re-enable dictation in Kate", "Add App…"}));
}

TEST_F(AppsSettingsTest, EscapeClosesTheChooserWithoutAChange) {
    AppsSettings tab(harness.disabledApps, {harness.applications});
    tab.show();
    AppChooser* chooser = openChooser(tab);
    // Something is chosen first, so the empty store at the end shows that Escape dropped a real
    // choice.
    choose(*chooser, "Kate");
    press(*chooser, Qt::Key_Escape);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_TRUE(harness.disabledApps.apps().isEmpty());
}

TEST_F(AppsSettingsTest, EachRowShowsItsAppAndReenablesDictationThere) {
    // This name contains markup and an ampersand, which must appear literally in the row.
    harness.disabledApps.add(harness.desktopFile("odd.desktop", "<b>Bold</b> & Co"));
    harness.disabledApps.add(harness.applications + "/kde/kate.desktop");
    // The last application has no desktop entry at all; its row has to make do with the stored
    // name. The list is copied because setApps() replaces the whole contents.
    harness.disabledApps.setApps(QList<DisabledApp>(harness.disabledApps.apps())
                                 << DisabledApp{"uninstalled.app", "Uninstalled"});
    AppsSettings tab(harness.disabledApps, {harness.applications});
    tab.resize(720, 420);
    tab.show();
    // Lets the list of installed applications arrive first, so the rows are checked in their final
    // form.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return tab.hasInstalledApplications(); }, 5s));

    QWidget* list = tab.findChild<QWidget*>("appList");
    EXPECT_TRUE(list->isVisible());
    QStringList shown;
    // Labels without text are skipped, which leaves the names. They must be plain text, or "<b>"
    // would turn into bold type instead of being shown.
    for (QLabel* label : list->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->isVisible()) {
            shown << label->text();
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    EXPECT_EQ(shown, (QStringList{"<b>Bold</b> & Co", "Kate", "Uninstalled"}));
    test::saveScreenshot(tab, "settings-apps");

    QList<QToolButton*> removes;
    for (QToolButton* button : list->findChildren<QToolButton*>())
        if (button->isVisible()) removes << button;
    ASSERT_EQ(removes.size(), 3);
    // The accessible name carries the name as it is, while the tooltip needs it escaped, because
    // Qt shows a tooltip that looks like markup as rich text.
    EXPECT_EQ(removes[0]->accessibleName(), "Re-enable dictation in <b>Bold</b> & Co");
    EXPECT_TRUE(removes[0]->toolTip().contains("&lt;b&gt;Bold&lt;/b&gt; &amp; Co"))
        << "the tooltip shows the name";

    // The buttons follow the rows, so index 1 is Kate, and the other two entries remain.
    removes[1]->click();
    EXPECT_EQ(names(), (QStringList{"odd <b>Bold</b> & Co", "uninstalled.app Uninstalled"}));
    // These removals bypass the tab and go to the store by identifier, so the empty state appears
    // only if the tab follows the store.
    harness.disabledApps.remove("odd");
    harness.disabledApps.remove("uninstalled.app");
    EXPECT_TRUE(tab.findChild<QWidget*>("emptyState")->isVisible())
        << "the last removal shows the empty state";
}

} // namespace
} // namespace lark
