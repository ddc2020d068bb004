/*
 * Builds a TrayMenu over a test AppState and compares the menu, rendered as lines of text, with
 * the lines expected for a given dictation state, history, tone and update. The menu's callbacks
 * append words to a shared list and the window calls land in the harness, so a test triggers an
 * item by its label and then reads what was recorded. The fixture creates the state before a test
 * runs, and a test has to build its menu before it reads lines or triggers anything. History
 * entries may be added before or after that, since the menu follows them.
 */
#include "app/tray/TrayMenu.h"

#include "kit/storage/AppInfo.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MenuText.h"
#include "tests/support/QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

class TrayMenuTest : public ::testing::Test {
protected:
    // The state exists from here on; state() and makeMenu() both dereference harness.state.
    void SetUp() override { harness.make(); }

    AppState& state() { return *harness.state; }

    // Adds entries oldest first, so the last one given is the newest.
    void dictate(const QStringList& texts) {
        // The clock moves before every entry, so no two share a time and "newest" is unambiguous.
        for (const QString& text : texts) {
            harness.clock.advance(1);
            state().history().add(HistoryEntry{QUuid::createUuid(), text, harness.clock.now()});
        }
    }

    // The callbacks are assigned before the constructor receives them. The one for updates reads
    // the `update` member when it is called, so a test can change that member later and rebuild.
    // The fixture keeps ownership; the returned reference lasts until the next makeMenu() or the
    // end of the test.
    TrayMenu& makeMenu() {
        actions.beginDictation = [this](bool handsFree) {
            calls << (handsFree ? "begin hands-free" : "begin");
        };
        actions.finishTake = [this] { calls << "finish"; };
        actions.discardTake = [this] { calls << "discard"; };
        actions.availableUpdate = [this] { return update; };
        actions.installUpdate = [this] { calls << "install"; };
        actions.showUserGuide = [this] { calls << "guide"; };
        actions.showAbout = [this] { calls << "about"; };
        actions.quit = [this] { calls << "quit"; };
        menu = std::make_unique<TrayMenu>(state(), harness.windows, actions);
        return *menu;
    }

    // In this text "---" is a separator, a tab precedes a shortcut, two blanks indent the rows
    // under a title, and "(off)" and "(checked)" mark disabled and ticked items.
    QStringList lines() { return test::menuText(*menu->menu()); }

    // The label is given without its shortcut, and rows below a title are found too. A missing
    // label fails the test and prints the menu, but the assertion leaves just this helper, so the
    // test's next statements still run.
    void trigger(const QString& label) {
        QAction* action = test::findAction(*menu->menu(), label);
        ASSERT_NE(action, nullptr) << label.toStdString() << " in " << lines().join('\n').toStdString();
        action->trigger();
    }

    // What the menu shows below its dictation items, for an idle state and an empty history.
    QStringList tail() const {
        // The version is read from AppInfo, so a new release number does not break the comparison.
        return {"---",
                "Open Wordlark\tCtrl+O",
                "---",
                "Tone",
                "  Formal (checked)",
                "  Casual",
                "  Illiterate",
                "---",
                "Settings…\tCtrl+,",
                "Setup Assistant…",
                "User Guide",
                "About Wordlark " + AppInfo::shortVersion(),
                "Quit Wordlark\tCtrl+Q"};
    }

    // Members are destroyed in reverse order: the menu goes first, while the state, the recorded
    // calls and the callbacks it was given still exist.
    test::AppStateHarness harness;
    TrayMenu::Actions actions;
    std::optional<QString> update;
    QStringList calls;
    std::unique_ptr<TrayMenu> menu;
};

TEST_F(TrayMenuTest, IdleWithAnEmptyHistory) {
    makeMenu();
    QStringList expected{"Start Hands-Free Dictation", "---", "Recent Dictations",
                         "  No dictations yet (off)"};
    expected << tail();
    EXPECT_EQ(lines(), expected);
}

TEST_F(TrayMenuTest, TheDictationItemsFollowTheState) {
    struct Case {
        const char* name;
        DictationState state;
        QStringList items;
    };
    const Case cases[] = {
        {"idle", DictationState::idle(), {"Start Hands-Free Dictation"}},
        {"recording", DictationState::recording(false), {"Stop && Transcribe", "Cancel Dictation"}},
        {"hands-free", DictationState::recording(true), {"Stop && Transcribe", "Cancel Dictation"}},
        {"transcribing", DictationState::transcribing(), {"Transcribing… (off)"}},
    };
    // One menu serves all the cases, so every state change has to reach a menu that is already
    // built.
    makeMenu();
    for (const Case& c : cases) {
        state().setDictation(c.state);
        const QStringList shown = lines();
        EXPECT_EQ(shown.mid(0, c.items.size()), c.items) << c.name;
        EXPECT_EQ(shown.value(c.items.size()), "---") << c.name;
    }
}

TEST_F(TrayMenuTest, AnAvailableUpdateComesFirst) {
    // In a Qt menu a single ampersand marks a mnemonic and a tab starts the shortcut column. The
    // label must therefore double the first and turn the tab and the line break into blanks.
    update = QStringLiteral("2.0 & more\tnow\nsoon");
    makeMenu();
    const QStringList shown = lines();
    EXPECT_EQ(shown.value(0), "Install Update 2.0 && more now soon and Relaunch");
    EXPECT_EQ(shown.value(1), "---");
    EXPECT_EQ(shown.value(2), "Start Hands-Free Dictation");

    update.reset();
    // Nothing announces a change of the plain `update` member, so the menu is rebuilt by hand.
    menu->rebuild();
    EXPECT_EQ(lines().value(0), "Start Hands-Free Dictation");
}

TEST_F(TrayMenuTest, CopyLastShowsTheFirstFortyCharacters) {
    const QString forty = QString(40, QLatin1Char('a'));
    const QString accented = QStringLiteral("e\u0301");          // one character of two code units
    const QString family = QStringLiteral("👩‍👩‍👧"); // one character of several code points
    struct Case {
        const char* name;
        QString text;
        QString label;
    };
    // The limit counts what a reader sees as one character. Forty-one accented letters are 82 code
    // units, and the label keeps 40 letters, or 80 units, before the ellipsis. Exactly forty
    // characters get no ellipsis.
    const Case cases[] = {
        {"exactly forty", forty, "Copy Last: “" + forty + "”"},
        {"forty-one", forty + "b", "Copy Last: “" + forty + "…”"},
        {"combining accents count once", accented.repeated(41),
         "Copy Last: “" + accented.repeated(40) + "…”"},
        {"emoji sequences count once", family.repeated(40), "Copy Last: “" + family.repeated(40) + "”"},
        {"ampersand doubled", "Tom & Jerry", "Copy Last: “Tom && Jerry”"},
        {"tabs and line breaks become blanks", "one\ttwo\nthree\r\nfour\u2028five",
         "Copy Last: “one two three four five”"},
        {"a format string stays as it is", "%1 %s %@ {0}", "Copy Last: “%1 %s %@ {0}”"},
    };
    makeMenu();
    for (const Case& c : cases) {
        // Each text joins the same history as its newest entry, so the item at index 2, after the
        // start item and a separator, has to change every time.
        dictate({c.text});
        EXPECT_EQ(lines().value(2), c.label) << c.name;
    }
}

TEST_F(TrayMenuTest, RecentDictationsListTheTenNewestCutToSixtyCharacters) {
    QStringList texts;
    // Every text has 83 characters: 13 for the zero-padded "dictation 01 " and 70 times "x". Cut
    // to 60, a row keeps its number and 47 of the "x", and no ellipsis is added.
    for (int i = 1; i <= 25; ++i)
        texts << QStringLiteral("dictation %1 ").arg(i, 2, 10, QLatin1Char('0')) +
                     QString(70, QLatin1Char('x'));
    dictate(texts);
    makeMenu();

    QStringList recent;
    // Counts from 25 down to 16, newest first; the text numbered i sits at index i - 1.
    for (int i = 25; i > 15; --i)
        recent << "  " + texts[i - 1].left(60);
    const QStringList shown = lines();
    const qsizetype title = shown.indexOf("Recent Dictations");
    ASSERT_GE(title, 0) << shown.join('\n').toStdString();
    // Eleven lines are compared, ten rows and the separator, which rules out an eleventh row.
    EXPECT_EQ(shown.mid(title + 1, 11), recent + QStringList{"---"});
}

TEST_F(TrayMenuTest, HostileTextInRecentDictationsIsShownPlainly) {
    dictate({"fish & chips\there\nthere"});
    makeMenu();
    EXPECT_TRUE(lines().contains("  fish && chips here there")) << lines().join('\n').toStdString();
}

TEST_F(TrayMenuTest, CopyingPutsTheWholeTextOnTheClipboardAndSaysCopied) {
    // Puts a different text there first, so a copy that did nothing could not pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    // Longer than the label's forty characters and with a line break, so copying the label instead
    // of the text would show.
    const QString text = QString(50, QLatin1Char('w')) + "\nsecond line & more";
    dictate({QStringLiteral("older one"), text});
    makeMenu();

    trigger("Copy Last: “" + QString(40, QLatin1Char('w')) + "…”");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    // Equal counts mean that every format on offer has "text/" in its name.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats().filter("text/").size(),
              QGuiApplication::clipboard()->mimeData()->formats().size());
    EXPECT_EQ(state().statusMessage(), "Copied");

    trigger("older one");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "older one");
}

TEST_F(TrayMenuTest, TheMenuFollowsTheHistory) {
    makeMenu();
    dictate({QStringLiteral("first")});
    EXPECT_EQ(lines().value(2), "Copy Last: “first”");
    state().history().clear();
    // With the history empty the copy item is gone, and the title of the list moves up to index 2.
    EXPECT_EQ(lines().value(2), "Recent Dictations");
}

TEST_F(TrayMenuTest, ChoosingAToneStoresIt) {
    makeMenu();
    trigger("Casual");
    // The choice has to arrive in three places: the state, the local defaults and the cloud
    // values, the last two under the same key.
    EXPECT_EQ(state().tone(), Tone::casual);
    EXPECT_EQ(harness.defaults.string("lark.tone"), "casual");
    EXPECT_EQ(harness.cloud.values.value("lark.tone").toString(), "casual");
    const QStringList shown = lines();
    EXPECT_TRUE(shown.contains("  Casual (checked)")) << shown.join('\n').toStdString();
    // The list is searched for a whole line, so finding "  Formal" without its mark shows that the
    // tick has moved.
    EXPECT_TRUE(shown.contains("  Formal")) << shown.join('\n').toStdString();
}

TEST_F(TrayMenuTest, ItemsCallTheirActions) {
    makeMenu();
    trigger("Start Hands-Free Dictation");
    // The recorded callbacks don't change the state. The test sets "recording" itself to make the
    // next two items appear, and the cancel item is still there after "finish".
    state().setDictation(DictationState::recording(true));
    trigger("Stop && Transcribe");
    trigger("Cancel Dictation");
    trigger("User Guide");
    trigger("About Wordlark " + AppInfo::shortVersion());
    trigger("Quit Wordlark");
    EXPECT_EQ(calls, QStringList({"begin hands-free", "finish", "discard", "guide", "about", "quit"}));

    // These two reach the harness's windows and not the callbacks.
    trigger("Open Wordlark");
    trigger("Setup Assistant…");
    EXPECT_EQ(harness.windows.calls, QStringList({"main", "onboarding"}));
}

TEST_F(TrayMenuTest, SettingsOpensOnboardingUntilTheSpeechModelHasAKey) {
    struct Case {
        const char* name;
        std::optional<QByteArray> key;
        bool keyringUnavailable;
        QString opens;
    };
    const Case cases[] = {
        {"no key", std::nullopt, false, "onboarding"},
        {"empty key", QByteArray(), false, "onboarding"},
        {"a key", QByteArray("gsk_test"), false, "settings"},
        // A locked keyring may well hold the key.
        {"keyring unavailable", std::nullopt, true, "settings"},
    };
    makeMenu();
    for (const Case& c : cases) {
        harness.secrets.items.clear();
        harness.secrets.unavailable = c.keyringUnavailable;
        // An empty key is stored as an entry with no bytes, a different case from having no entry,
        // yet both lead to onboarding.
        if (c.key) harness.secrets.items.insert({"lark", "groq-api-key"}, *c.key);
        // Cleared before the trigger, or the wait below would end at once on the previous case's
        // call.
        harness.windows.calls.clear();
        trigger("Settings…");
        // The window may open after trigger() has returned, so the event loop runs until a call is
        // recorded; ten seconds is just the upper limit.
        EXPECT_TRUE(test::runEventLoopUntil([&] { return !harness.windows.calls.isEmpty(); }, 10s)) << c.name;
        EXPECT_EQ(harness.windows.calls, QStringList{c.opens}) << c.name;
    }
}

} // namespace
} // namespace lark
