#include "app/windows/DictationsView.h"

#include "app/windows/DateText.h"
#include "tests/support/FakeCloudStore.h"
#include "tests/support/MenuText.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WindowHarness.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace lark {
namespace {

class DictationsViewTest : public ::testing::Test {
protected:
    DictationsView& open() {
        view = std::make_unique<DictationsView>(h.history, h.model, h.player, h.opener);
        view->resize(700, 420);
        view->show();
        QApplication::processEvents();
        return *view;
    }

    QStringList shownTexts() {
        QStringList texts;
        for (DictationRow* row : view->shownRows())
            texts << row->entry().text;
        return texts;
    }

    test::WindowHarness h;
    std::unique_ptr<DictationsView> view;
};

TEST_F(DictationsViewTest, AnEmptyHistoryShowsAPlaceholder) {
    DictationsView& dictations = open();
    EXPECT_TRUE(dictations.showsPlaceholder());
    EXPECT_EQ(dictations.placeholderTitle(), "No dictations yet");
    EXPECT_EQ(dictations.placeholderDescription(),
              "Hold your dictation key and talk — everything you dictate lands here.");
    EXPECT_FALSE(dictations.clearAllButton()->isEnabled());
    EXPECT_EQ(dictations.searchField()->placeholderText(), "Search dictations");
    test::saveScreenshot(dictations, "dictations-empty");

    dictations.searchField()->setText("q");
    EXPECT_EQ(dictations.placeholderTitle(), "No matches");
    EXPECT_EQ(dictations.placeholderDescription(), "No dictation contains “q”.");
    EXPECT_FALSE(dictations.clearAllButton()->isEnabled());
}

TEST_F(DictationsViewTest, TheSearchLooksOnlyAtTheTextIgnoringCase) {
    h.dictate(HistoryEntry{{}, "Meet me at the Strasse", {}, "Mail", "meet me at the strasse uh"});
    h.dictate("call ALICE tomorrow");
    h.dictate("nospaces");
    DictationsView& dictations = open();
    EXPECT_EQ(shownTexts(), QStringList({"nospaces", "call ALICE tomorrow", "Meet me at the Strasse"}));
    struct Case {
        const char* name;
        QString search;
        QStringList shown;
    };
    const Case cases[] = {
        {"capitals find lower case", "MEET", {"Meet me at the Strasse"}},
        {"lower case finds capitals", "alice", {"call ALICE tomorrow"}},
        {"one blank finds every text with a blank", " ", {"call ALICE tomorrow", "Meet me at the Strasse"}},
        {"sharp s finds double s", "straße", {"Meet me at the Strasse"}},
        {"not trimmed", " nospaces", {}},
        {"only in the raw transcript", "uh", {}},
        {"only the application", "Mail", {}},
    };
    for (const Case& c : cases) {
        dictations.searchField()->setText(c.search);
        EXPECT_EQ(shownTexts(), c.shown) << c.name;
        EXPECT_EQ(dictations.showsPlaceholder(), c.shown.isEmpty()) << c.name;
    }
}

TEST_F(DictationsViewTest, ClearAllRemovesEveryDictationWhateverTheSearch) {
    for (const char* text : {"one", "two", "three"})
        h.dictate(QString::fromLatin1(text));
    DictationsView& dictations = open();
    dictations.searchField()->setText("nothing like it");
    EXPECT_EQ(dictations.placeholderTitle(), "No matches");
    ASSERT_TRUE(dictations.clearAllButton()->isEnabled());
    EXPECT_FALSE(dictations.clearAllButton()->autoDefault());
    dictations.clearAllButton()->click();
    EXPECT_TRUE(h.history.entries().isEmpty());
    EXPECT_FALSE(dictations.clearAllButton()->isEnabled());
}

TEST_F(DictationsViewTest, HostileTextIsShownAsPlainText) {
    const QString hostile = "<b>bold</b> & <a href='https://example.com'>link</a> <img src=x>\nsecond line";
    h.dictate(HistoryEntry{{}, hostile, {}, "<i>App</i>", {}, {}, "groq/<u>model</u>", {}, "casual"});
    h.dictate(HistoryEntry{{},
                           "A plain dictation that is long enough to wrap onto a second line in a window "
                           "of ordinary width, as dictations often are.",
                           {},
                           "Notes",
                           {},
                           {},
                           "groq/whisper-large-v3-turbo",
                           "basic",
                           "formal"});
    DictationsView& dictations = open();
    DictationRow* row = dictations.shownRows().value(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textLabel()->text(), hostile);
    EXPECT_EQ(row->textLabel()->textFormat(), Qt::PlainText);
    for (const QLabel* label : row->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_TRUE(row->facts().contains("arrow.right.circle: <i>App</i>"))
        << row->facts().join('|').toStdString();
    EXPECT_TRUE(row->facts().contains("waveform: <u>model</u>")) << row->facts().join('|').toStdString();
    test::saveScreenshot(dictations, "dictations-list");
}

TEST_F(DictationsViewTest, TheFactLineSaysWhereTheTextWent) {
    struct Case {
        const char* name;
        HistoryEntry entry;
        QStringList facts; // after the date
    };
    const Case cases[] = {
        {"the application wins over the device",
         {{}, "t", {}, "Notes", {}, "iPad"},
         {"arrow.right.circle: Notes"}},
        {"this computer, not inserted", {{}, "t", {}, {}, {}, "Linux"}, {"tray: not inserted"}},
        {"no device, not inserted", {{}, "t", {}}, {"tray: not inserted"}},
        {"an iPad", {{}, "t", {}, {}, {}, "iPad"}, {"ipad: iPad"}},
        {"another device", {{}, "t", {}, {}, {}, "Pixel 8"}, {"iphone: Pixel 8"}},
        {"a tone",
         {{}, "t", {}, "Mail", {}, {}, {}, {}, "casual"},
         {"arrow.right.circle: Mail", "textformat: Casual"}},
        {"a tone in capitals is none",
         {{}, "t", {}, "Mail", {}, {}, {}, {}, "Casual"},
         {"arrow.right.circle: Mail"}},
        {"a cleanup",
         {{}, "t", {}, "Mail", {}, {}, {}, "basic"},
         {"arrow.right.circle: Mail", "sparkles: Basic cleanup"}},
    };
    for (const Case& c : cases) {
        HistoryEntry entry = c.entry;
        entry.id = QUuid::createUuid();
        entry.date = QDateTime(QDate(2025, 3, 2), QTime(9, 5), Qt::UTC);
        DictationRow row(entry, h.history, h.player, h.opener);
        const QStringList facts = row.facts();
        EXPECT_EQ(facts.value(0), "date: " + abbreviatedDateTime(entry.date)) << c.name;
        EXPECT_EQ(facts.mid(1), c.facts) << c.name;
    }
}

TEST_F(DictationsViewTest, TheContextMenuOffersWhatTheDictationHas) {
    struct Case {
        const char* name;
        std::optional<QString> raw;
        bool audio;
        QStringList items;
    };
    const Case cases[] = {
        {"no raw, no audio", std::nullopt, false, {"Copy", "Delete"}},
        {"raw equal to the text", "Hello there", false, {"Copy", "Delete"}},
        {"raw differing only in case", "hello there", false, {"Copy", "Copy Original Transcript", "Delete"}},
        {"kept audio", std::nullopt, true, {"Copy", "Play Audio", "Show Audio in File Manager", "Delete"}},
    };
    for (const Case& c : cases) {
        HistoryEntry entry{QUuid::createUuid(), "Hello there", h.clock.now(), {}, c.raw};
        if (c.audio) h.keepAudio(entry.id);
        DictationRow row(entry, h.history, h.player, h.opener);
        std::unique_ptr<QMenu> menu(row.makeContextMenu());
        EXPECT_EQ(test::menuText(*menu), c.items) << c.name;
        EXPECT_EQ(row.playButton() != nullptr, c.audio) << c.name;
        EXPECT_NE(row.copyButton(), nullptr) << c.name;
    }
}

TEST_F(DictationsViewTest, MenuItemsCopyRevealAndDelete) {
    const HistoryEntry older = h.dictate("older");
    const HistoryEntry entry = h.dictate(HistoryEntry{{}, "Final text", {}, {}, "final text uh"});
    const QString audio = h.keepAudio(entry.id);
    DictationsView& dictations = open();
    DictationRow* row = dictations.row(entry.id);
    ASSERT_NE(row, nullptr);

    std::unique_ptr<QMenu> menu(row->makeContextMenu());
    test::findAction(*menu, "Copy Original Transcript")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "final text uh");
    test::findAction(*menu, "Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Final text");
    test::findAction(*menu, "Show Audio in File Manager")->trigger();
    EXPECT_EQ(h.opener.revealed, QStringList{audio});
    EXPECT_TRUE(h.opener.opened.isEmpty());
    row->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "Final text");

    test::findAction(*menu, "Delete")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(h.history.entries().size(), 1);
    EXPECT_EQ(h.history.entries().first().id, older.id);
    EXPECT_EQ(shownTexts(), QStringList{"older"});
    EXPECT_FALSE(QFile::exists(audio));
}

TEST_F(DictationsViewTest, OneRowPlaysAtATime) {
    const HistoryEntry a = h.dictate("first");
    const HistoryEntry b = h.dictate("second");
    h.dictate("no audio");
    h.keepAudio(a.id);
    h.keepAudio(b.id);
    DictationsView& dictations = open();
    DictationRow* rowA = dictations.row(a.id);
    DictationRow* rowB = dictations.row(b.id);
    EXPECT_EQ(dictations.row(dictations.shownRows().first()->entry().id)->playButton(), nullptr);

    rowA->playButton()->click();
    EXPECT_EQ(h.player.playingID(), a.id);
    EXPECT_EQ(rowA->playButton()->toolTip(), "Stop");
    EXPECT_EQ(rowB->playButton()->toolTip(), "Play the recorded audio");
    std::unique_ptr<QMenu> menuA(rowA->makeContextMenu());
    std::unique_ptr<QMenu> menuB(rowB->makeContextMenu());
    EXPECT_NE(test::findAction(*menuA, "Stop Audio"), nullptr);
    EXPECT_NE(test::findAction(*menuB, "Play Audio"), nullptr);
    test::saveScreenshot(dictations, "dictations-playing");

    rowB->playButton()->click();
    EXPECT_EQ(h.player.playingID(), b.id);
    EXPECT_EQ(h.output.soundingCount(), 1);
    EXPECT_EQ(rowA->playButton()->toolTip(), "Play the recorded audio");
    rowB->playButton()->click();
    EXPECT_EQ(h.player.playingID(), std::nullopt);
}

TEST_F(DictationsViewTest, RevealSelectsTheDictationAndScrollsItToTheTop) {
    QList<HistoryEntry> entries;
    for (int i = 0; i < 40; ++i)
        entries << h.dictate(QStringLiteral("dictation number %1").arg(i));
    DictationsView& dictations = open();
    dictations.searchField()->setText("dictation");

    const QUuid far = entries[15].id; // far down, newest first
    h.model.setRevealID(far);
    QApplication::processEvents();
    EXPECT_EQ(h.model.revealID(), std::nullopt);
    EXPECT_EQ(dictations.selection(), far);
    QListWidgetItem* item = dictations.list()->currentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->data(Qt::UserRole).toUuid(), far);
    EXPECT_EQ(dictations.list()->visualItemRect(item).top(), 0);
    EXPECT_EQ(dictations.searchField()->text(), "dictation");
    test::saveScreenshot(dictations, "dictations-revealed");
}

TEST_F(DictationsViewTest, ARevealWaitsWhileThePlaceholderIsShown) {
    const HistoryEntry entry = h.dictate("the one");
    DictationsView& dictations = open();
    dictations.searchField()->setText("nothing matches this");
    h.model.setRevealID(entry.id);
    QApplication::processEvents();
    EXPECT_EQ(h.model.revealID(), entry.id);

    dictations.searchField()->clear();
    EXPECT_EQ(h.model.revealID(), std::nullopt);
    EXPECT_EQ(dictations.selection(), entry.id);

    // An id that is not listed is still taken as the selection, and the request is done.
    const QUuid unknown = QUuid::createUuid();
    h.model.setRevealID(unknown);
    EXPECT_EQ(h.model.revealID(), std::nullopt);
    EXPECT_EQ(dictations.selection(), unknown);
}

TEST_F(DictationsViewTest, ARevealMadeBeforeTheSectionWasShownIsCarriedOutWhenItIs) {
    const HistoryEntry entry = h.dictate("the one");
    h.model.setRevealID(entry.id);
    DictationsView& dictations = open();
    EXPECT_EQ(h.model.revealID(), std::nullopt);
    EXPECT_EQ(dictations.selection(), entry.id);
}

// A list long enough to scroll, on screen, while entries come and go every way they can: a new
// dictation, a deletion, and another computer's entries pulled from the cloud. The list gains and loses
// its scroll bar on the way, which lays the rows out again while they change.
TEST_F(DictationsViewTest, ALongListOnScreenSurvivesEntriesAddedDeletedAndPulled) {
    test::FakeCloud cloud;
    test::FakeCloudStore here(cloud), elsewhere(cloud);
    HistoryStore history(h.folder.file("synced"), h.defaults, &here, h.clock);
    HistoryStore peer(h.folder.file("peer"), h.defaults, &elsewhere, h.clock);
    DictationsView dictations(history, h.model, h.player, h.opener);
    dictations.resize(700, 420);
    dictations.show();
    QApplication::processEvents();

    const auto dictation = [&](const QString& text) {
        h.clock.advance(1);
        return HistoryEntry{QUuid::createUuid(), text, h.clock.now()};
    };
    QList<QUuid> added;
    for (int i = 0; i < 30; ++i) {
        const HistoryEntry entry = dictation(QStringLiteral("dictation %1 with a few words to wrap").arg(i));
        added << entry.id;
        ASSERT_TRUE(history.add(entry));
        QApplication::processEvents();
    }
    EXPECT_EQ(dictations.shownRows().size(), 30);
    EXPECT_TRUE(dictations.list()->verticalScrollBar()->isVisible()) << "the list must scroll";

    for (int i = 0; i < 25; ++i) {
        history.remove({added.takeLast()});
        QApplication::processEvents();
    }
    EXPECT_EQ(dictations.shownRows().size(), 5);

    for (int i = 0; i < 30; ++i)
        peer.add(dictation(QStringLiteral("from the other computer %1").arg(i)));
    cloud.settle();
    QApplication::processEvents();
    EXPECT_EQ(history.entries().size(), 35);
    EXPECT_EQ(dictations.shownRows().size(), 35);
    test::saveScreenshot(dictations, "dictations-long-list");
}

} // namespace
} // namespace lark
