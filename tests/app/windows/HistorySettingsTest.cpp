/*
 * Checks the history tab: the retention picker, the switch for kept audio, the list of dictations
 * with its copy button and keyboard, and the button that clears everything. The tab works on the
 * history store in the harness's state and on the harness's defaults, and the tests read those
 * after each action. Entries are dated back from the harness's clock, which lets a test show what
 * a shorter period removes. The audio tests use real files and links, because what is deleted on
 * disk is the point.
 */
#include "app/windows/HistorySettings.h"

#include "app/windows/DateText.h"
#include "app/windows/DictationDelegate.h"
#include "app/windows/SettingsForm.h"
#include "kit/history/KeptAudio.h"
#include "tests/support/KeyPress.h"
#include "tests/support/MenuText.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/SettingsHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace lark {
namespace {

class HistorySettingsTest : public ::testing::Test {
protected:
    // Sets the locale that the dates in the rows are written in, and gives the process the
    // system's locale back afterwards.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Adds an entry dated the given number of days before the harness's clock and returns a copy
    // of it for later comparison. Without an app the entry counts as not inserted anywhere.
    HistoryEntry dictation(const QString& text, qint64 daysAgo, std::optional<QString> app = std::nullopt) {
        HistoryEntry entry{QUuid::createUuid(), text, harness.clock.now().addDays(-daysAgo), std::move(app)};
        history().add(entry);
        return entry;
    }
    // Goes through the harness each time instead of keeping a reference, since one test has the
    // harness build its state again.
    HistoryStore& history() { return harness.state->history(); }
    QStringList texts() {
        QStringList list;
        for (const HistoryEntry& entry : history().entries())
            list << entry.text;
        return list;
    }
    static QComboBox* retention(HistorySettings& tab) { return tab.findChild<QComboBox*>("retention"); }
    static QCheckBox* keepAudio(HistorySettings& tab) { return tab.findChild<QCheckBox*>(); }
    // Makes the folder first, as opening a file does not create it. A few bytes are enough,
    // because the tests ask only whether the file exists. ASSERT_TRUE needs a function returning
    // void, and on failure it leaves this helper, not the calling test.
    static void write(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }

    test::SettingsHarness harness;
};

TEST_F(HistorySettingsTest, TheRetentionPickerShowsTheStoredPeriod) {
    HistorySettings tab(history(), harness.defaults);
    EXPECT_EQ(test::rows(*retention(tab)),
              (QStringList{"7 days", "30 days", "90 days", "1 year", "Forever"}));
    EXPECT_EQ(retention(tab)->currentText(), "30 days");
    // A period of 0 days means that nothing expires, and the picker follows a change made in the
    // store without being shown again.
    history().setRetentionDays(0);
    EXPECT_EQ(retention(tab)->currentText(), "Forever");
}

TEST_F(HistorySettingsTest, SevenDaysPrunesOlderDictationsAtOnceAndForeverNone) {
    // 29 and 8 days are both within the default 30, so these entries stay until the picker is
    // used. They are added oldest first, while the store lists the newest first.
    dictation("a month ago", 29);
    dictation("last week", 8);
    dictation("yesterday", 1);
    HistorySettings tab(history(), harness.defaults);
    test::choose(*retention(tab), "Forever");
    EXPECT_EQ(texts(), (QStringList{"yesterday", "last week", "a month ago"}));
    // With 7 days the entries of 29 and 8 days are too old and that of 1 day stays. The entries
    // are gone as soon as the choice is made, with no wait for a timer or a restart.
    test::choose(*retention(tab), "7 days");
    EXPECT_EQ(texts(), QStringList{"yesterday"});
    EXPECT_EQ(harness.defaults.integer(HistoryStore::retentionDaysKey), 7);
}

TEST_F(HistorySettingsTest, APeriodOutsideTheChoicesShowsNoneAndWritesNothing) {
    harness.defaults.setInteger(HistoryStore::retentionDaysKey, 45);
    // Builds the state again after the 45 is stored, so that the history reads it.
    harness.make();
    HistorySettings tab(history(), harness.defaults);
    tab.show();
    // No row is selected. Falling back to the nearest period, such as 30 days, would show a wrong
    // value and, if it were written, would shorten what the user keeps.
    EXPECT_EQ(retention(tab)->currentIndex(), -1);
    EXPECT_EQ(retention(tab)->currentText(), "");
    EXPECT_EQ(harness.defaults.integer(HistoryStore::retentionDaysKey), 45);
    EXPECT_EQ(history().retentionDays(), 45);
}

TEST_F(HistorySettingsTest, AnUnfocusedWheelOverThePickerChangesNothing) {
    // This has to come before the entry is added: with the default 30 days, one of 200 days would
    // already be past its period.
    history().setRetentionDays(0);
    dictation("last year", 200);
    HistorySettings tab(history(), harness.defaults);
    tab.show();
    ASSERT_FALSE(retention(tab)->hasFocus());
    // Towards "1 year", which would prune the year-old dictation on every synced computer.
    EXPECT_FALSE(test::turnWheel(*retention(tab), -1)) << "the wheel is left to the form around it";
    // Both directions are tried because "Forever" is the last row, so only one of them has a row
    // to move to.
    EXPECT_FALSE(test::turnWheel(*retention(tab), 1));
    EXPECT_EQ(retention(tab)->currentText(), "Forever");
    EXPECT_EQ(history().retentionDays(), 0);
    EXPECT_EQ(texts(), QStringList{"last year"});
    EXPECT_FALSE(retention(tab)->hasFocus()) << "the wheel does not give the picker the focus";
}

TEST_F(HistorySettingsTest, TurningKeptAudioOffDeletesItsFolderWithoutFollowingLinks) {
    harness.defaults.setBoolean(KeptAudio::enabledKey, true);
    const QString kept = KeptAudio::directory();
    write(kept + "/A.wav");
    const QString outside = harness.folder.file("elsewhere");
    write(outside + "/precious.wav");
    // The folder now holds a link to another folder. Deleting it with its contents must remove the
    // link itself and not go through it to the file outside.
    ASSERT_TRUE(QFile::link(outside, kept + "/link"));

    HistorySettings tab(history(), harness.defaults);
    tab.show();
    EXPECT_TRUE(keepAudio(tab)->isChecked());
    EXPECT_EQ(keepAudio(tab)->text(), "Keep audio of the last 5 dictations (debugging)");
    keepAudio(tab)->click();
    EXPECT_EQ(harness.defaults.boolean(KeptAudio::enabledKey), false);
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_TRUE(QFile::exists(outside + "/precious.wav")) << "a link's target is kept";

    keepAudio(tab)->click();
    EXPECT_EQ(harness.defaults.boolean(KeptAudio::enabledKey), true);
    // Switching on only stores the setting; the deleted folder is not made again at this point.
    EXPECT_FALSE(QFileInfo::exists(kept)) << "turning it on brings nothing back";
}

TEST_F(HistorySettingsTest, AKeptAudioFolderThatIsALinkIsUnlinkedAndItsTargetKept) {
    harness.defaults.setBoolean(KeptAudio::enabledKey, true);
    const QString outside = harness.folder.file("elsewhere");
    write(outside + "/precious.wav");
    // Here the kept audio folder itself is the link, so emptying it as a folder would delete the
    // files of its target.
    ASSERT_TRUE(QFile::link(outside, KeptAudio::directory()));
    HistorySettings tab(history(), harness.defaults);
    keepAudio(tab)->click();
    // isSymLink() looks at the path itself, while exists() would follow a link to its target.
    EXPECT_FALSE(QFileInfo(KeptAudio::directory()).isSymLink());
    EXPECT_TRUE(QFile::exists(outside + "/precious.wav"));
}

TEST_F(HistorySettingsTest, TheSwitchShowsTheStoredValueEachTimeTheTabShows) {
    HistorySettings tab(history(), harness.defaults);
    tab.show();
    EXPECT_FALSE(keepAudio(tab)->isChecked());
    // Written straight to the defaults, past the tab, so the next showing has to read the stored
    // value.
    harness.defaults.setBoolean(KeptAudio::enabledKey, true);
    tab.hide();
    tab.show();
    EXPECT_TRUE(keepAudio(tab)->isChecked());
}

TEST_F(HistorySettingsTest, RowsShowEachDictationAndCopyItsWholeText) {
    // Thirty repeats are far more than fit in the lines a row shows. The last space is trimmed so
    // that the text equals what is copied later.
    const QString longText = QString("A long dictation that goes on and on. ").repeated(30).trimmed();
    const HistoryEntry notInserted = dictation("Not inserted anywhere.", 2);
    const HistoryEntry inserted = dictation("Sent to the editor.", 1, QString("Text Editor"));
    dictation(longText, 0, QString("Mail"));
    HistorySettings tab(history(), harness.defaults);
    tab.resize(720, 600);
    tab.show();
    // Lets the layout finish, since the rectangles of the rows are measured below.
    QCoreApplication::processEvents();

    QListView& list = *tab.list();
    auto* delegate = qobject_cast<DictationDelegate*>(list.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    ASSERT_EQ(list.model()->rowCount(), 3);
    // Asks the delegate which lines it would draw in the row's real rectangle, so cutting is
    // tested at the width on screen.
    const auto shown = [&](int row) {
        const QModelIndex index = list.model()->index(row, 0);
        return delegate->shownLines(index, list.visualRect(index), list.font());
    };
    const auto detail = [&](int row) {
        const QList<DictationDelegate::Fact> facts = delegate->shownFacts(list.model()->index(row, 0));
        // Gives an empty string unless the row has exactly one fact, so an extra or missing fact
        // fails the comparison.
        return facts.size() == 1 ? facts.first().text : QString();
    };
    EXPECT_EQ(shown(1), QStringList{"Sent to the editor."});
    EXPECT_EQ(detail(1), abbreviatedDateTime(inserted.date) + " → Text Editor");
    EXPECT_EQ(detail(2), abbreviatedDateTime(notInserted.date) + "  (not inserted)");
    // Only this copy is marked, and the wording is checked through the static function; the store
    // and the list stay as they are.
    HistoryEntry unconfirmed = inserted;
    unconfirmed.unconfirmed = true;
    EXPECT_EQ(HistorySettings::detailLine(unconfirmed),
              abbreviatedDateTime(inserted.date) + " → Text Editor (unconfirmed)");
    const QStringList cut = shown(0);
    ASSERT_EQ(cut.size(), HistorySettings::textLines);
    EXPECT_TRUE(cut.last().endsWith("…")) << "cut after three lines";
    EXPECT_TRUE(longText.startsWith(cut.first()));
    // A one-line dictation's row is as tall as its line and its facts: no gap under the line.
    const QRect oneLine = list.visualRect(list.model()->index(1, 0));
    const QRect threeLines = list.visualRect(list.model()->index(0, 0));
    // Row heights follow the text: the cut row has three lines and the other one, so they differ
    // by exactly two line spacings.
    EXPECT_EQ(threeLines.height() - oneLine.height(), 2 * QFontMetrics(list.font()).lineSpacing());
    const QRect facts = delegate->factsRect(list.model()->index(1, 0), oneLine, list.font());
    EXPECT_LE(facts.bottom(), oneLine.bottom()) << "the facts stay inside their row";
    test::saveScreenshot(tab, "settings-history");

    const QModelIndex first = list.model()->index(0, 0);
    // The copy button is painted by the delegate and is not a widget, so it is hit by sending
    // mouse events to its place in the row.
    const QPoint at = DictationDelegate::copyRect(list.visualRect(first)).center();
    const QPointF global = list.viewport()->mapToGlobal(at);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event, so it holds the left button on the
        // press and none on the release. Mouse events for a list view go to its viewport.
        QMouseEvent event(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &event);
    }
    // The whole text is copied, not the three lines that are drawn.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longText);
}

// The copy button without the mouse: Tab to the list, then Ctrl+C or the row's menu.
TEST_F(HistorySettingsTest, TheKeyboardCopiesARow) {
    dictation("Older one.", 1);
    dictation("Newest one.", 0);
    HistorySettings tab(history(), harness.defaults);
    tab.resize(720, 600);
    tab.show();
    QApplication::setActiveWindow(&tab);
    tab.findChild<QComboBox*>("retention")->setFocus(); // the last stop before the list
    test::pressKey(tab, QKeyCombination(Qt::Key_Tab));
    ASSERT_EQ(tab.focusWidget(), tab.list());
    // Arriving by Tab makes the first row current, so the copy key has a row to work on at once.
    EXPECT_EQ(tab.list()->currentIndex().row(), 0);

    // Emptied first, so that text left by an earlier copy cannot pass for this one.
    QGuiApplication::clipboard()->clear();
    test::pressKey(tab, QKeyCombination(Qt::ControlModifier, Qt::Key_C));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Newest one.");
    // Moves to row 1, the older dictation, so the menu has to act on the current row and not
    // simply on the first.
    test::pressKey(tab, QKeyCombination(Qt::Key_Down));
    for (const auto& [name, key] : test::menuKeys) {
        QGuiApplication::clipboard()->clear();
        test::pressKey(tab, key);
        QMenu* menu = test::openMenu();
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_EQ(test::menuText(*menu), QStringList{"Copy"}) << name;
        test::findAction(*menu, "Copy")->trigger();
        // The menu is closed and pending events are handled before the next key, so that the next
        // round finds the menu it opened itself.
        menu->close();
        QApplication::processEvents();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "Older one.") << name;
    }
}

TEST_F(HistorySettingsTest, DictationsMadeMeanwhileAppear) {
    HistorySettings tab(history(), harness.defaults);
    const auto shownTexts = [&] {
        QStringList list;
        for (int row = 0; row < tab.list()->model()->rowCount(); ++row)
            list << tab.list()->model()->index(row, 0).data().toString();
        return list;
    };
    tab.show();
    dictation("while shown", 0);
    EXPECT_EQ(shownTexts(), QStringList{"while shown"});
    tab.hide();
    dictation("while hidden", 0);
    tab.show();
    // The entry added while the tab was hidden is in the list too, above the earlier one.
    EXPECT_EQ(shownTexts(), (QStringList{"while hidden", "while shown"}));
}

TEST_F(HistorySettingsTest, ClearAllEmptiesTheHistoryAndIsOffWhileItIsEmpty) {
    HistorySettings tab(history(), harness.defaults);
    QPushButton* clear = tab.findChild<QPushButton*>();
    EXPECT_EQ(clear->text(), "Clear All");
    // With no entries there is nothing to clear. The button has to follow the store both ways: on
    // after the first dictation, off again after clearing.
    EXPECT_FALSE(clear->isEnabled());
    // In a dialog, Return presses a button that is autoDefault when the focus is on it, or on a
    // widget that leaves the key alone. Here that could clear the whole history by accident.
    EXPECT_FALSE(clear->autoDefault());
    dictation("one", 0);
    EXPECT_TRUE(clear->isEnabled());
    clear->click();
    // The history is empty right after the click, with no question asked in between.
    EXPECT_TRUE(history().entries().isEmpty());
    EXPECT_FALSE(clear->isEnabled());
}

} // namespace
} // namespace lark
