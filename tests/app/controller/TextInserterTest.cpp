/*
 * Drives the insertion of dictated text into another application, with the desktop replaced by
 * fakes and time moved by hand. The inserter looks for a focused field, asks it through
 * accessibility to take the text and reads it back. Where a field refuses, or is a terminal or
 * part of a web page, it puts the text on the clipboard, sends the paste keys 80 ms later, reads
 * back and restores the user's clipboard 600 ms after the keys. Since time stands still between
 * calls to advance, each test can stop at an exact point of that sequence.
 */
#include "app/controller/TextInserter.h"

#include "tests/support/FakeAccessibility.h"
#include "tests/support/FakeKeyboard.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;
using namespace std::chrono_literals;

namespace {

// Three formats in a fixed order, so a restore that saved only the text, or reordered the formats,
// would not compare equal.
const PasteboardSnapshot userContent{{{"text/plain;charset=utf-8", "user's text"},
                                      {"text/html", "<b>user's text</b>"},
                                      {"image/png", QByteArray("\x89PNG\r\n", 6)}}};

// The tests steer two things separately: accessibility.focused is what the inserter sees, and
// pasteTarget is what receives the keys. Setting both to one element makes a paste show up;
// leaving pasteTarget null makes the keys go nowhere.
class TextInserterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name ends up in the "[Editor] " log prefix and in the status texts. The pid must
        // differ from this process's own, as the inserter does not paste into its own windows.
        workspace.frontmost = FrontmostApp{.bundleID = "org.example.Editor",
                                           .windowClass = {},
                                           .applicationID = {},
                                           .name = "Editor",
                                           .pid = 4242};
        pasteboard.content = userContent;
        // The focused application pastes the clipboard's text where its selection is.
        keyboard.onPaste = [this](PasteChord) {
            // The clipboard is read when the keys arrive, as a real application would do it, so
            // text offered too late or restored too early would show in the field.
            if (pasteTarget) pasteTarget->type(pasteboard.text());
        };
    }

    void insert(const QString& text) {
        // Drops the previous outcome, so a callback that never comes can't pass for a success. The
        // reset has to precede the call, because the callback may run before insert returns.
        result.reset();
        inserter.insert(text, [this](const InsertionResult& done) { result = done; });
    }

    // Cuts by length without looking at the text, so the prefix given must be the one that the
    // lines really carry.
    QStringList linesWithout(const QString& prefix) const {
        QStringList messages;
        for (const QString& line : lines)
            messages << line.mid(prefix.size());
        return messages;
    }
    QStringList messages() const { return linesWithout("[Editor] "); }

    FakeAccessibility accessibility;
    FakeKeyboard keyboard;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeTimers timers;
    QStringList lines;
    // Declared after the fakes and the log it is built on, so it is destroyed before them.
    TextInserter inserter{accessibility, keyboard, pasteboard,
                          workspace,     timers,   [this](const QString& line) { lines << line; }};
    std::optional<InsertionResult> result;
    FakeElementPtr pasteTarget;
};

// The whole path runs without moving the clock: a field that shows the text on the first read is
// reported at once. The clipboard must not even be read, hence the check on snapshots.
TEST_F(TextInserterTest, TextGoesInThroughAccessibilityAndIsReadBack) {
    accessibility.focused = FakeAccessibility::textField("Hello ");
    insert("world");

    ASSERT_TRUE(result);
    EXPECT_TRUE(result->inserted);
    EXPECT_EQ(result->element, FakeAccessibility::handle(accessibility.focused));
    EXPECT_FALSE(result->status);
    EXPECT_FALSE(result->passwordField);
    EXPECT_EQ(accessibility.focused->value, "Hello world");
    EXPECT_EQ(lines,
              QStringList({"[Editor] attempt 0: text element role=text", "[Editor] AX insert verified"}));
    EXPECT_EQ(accessibility.enabledPids, QList<qint64>({4242}));
    EXPECT_FALSE(result->passwordField);
    EXPECT_EQ(pasteboard.writes, 0);
    EXPECT_EQ(pasteboard.snapshots, 0);
    EXPECT_TRUE(keyboard.pastes.isEmpty());
}

// Ranges are start and end offsets in UTF-16 units, with the end excluded. In "a😀b" the emoji
// takes units 1 and 2, so {3, 4} selects the "b". The expected text has one more blank than was
// dictated, because an emoji before the caret calls for a separator.
TEST_F(TextInserterTest, TextReplacesTheSelectionAtItsPlace) {
    struct Case {
        const char* name;
        QString value;
        TextRange selection;
        QString text;
        QString expected;
    };
    const QList<Case> cases = {
        {"caret in the middle", "one three", {4, 4}, "two ", "one two three"},
        {"selection replaced", "one 2 three", {4, 5}, "two", "one two three"},
        {"emoji and combining marks", "a😀b", {3, 4}, "e\u0301 🎉", "a😀 e\u0301 🎉"},
        {"whole text selected", "old", {0, 3}, "new", "new"},
    };
    for (const Case& c : cases) {
        accessibility.focused = FakeAccessibility::textField(c.value, c.selection);
        insert(c.text);
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(result->inserted) << c.name;
        EXPECT_EQ(accessibility.focused->value, c.expected) << c.name;
        EXPECT_EQ(lines.last(), "[Editor] AX insert verified") << c.name;
    }
    EXPECT_TRUE(keyboard.pastes.isEmpty());
}

TEST_F(TextInserterTest, TextThatIsAlreadyElsewhereInTheFieldDoesNotVerifyTheInsertion) {
    // The field accepted the call but shows nothing new, though its value holds the text.
    pasteTarget = FakeAccessibility::textField("yes, yes ");
    // The call reports success but the value stays "yes, yes ". Merely searching the value for
    // "yes" would wrongly log a verified insertion.
    pasteTarget->replace = FakeElement::Replace::ignores;
    accessibility.focused = pasteTarget;
    insert("yes");
    // Long enough for all the repeated reads to run out.
    timers.advance(1s);

    ASSERT_TRUE(result);
    EXPECT_EQ(messages(), QStringList({"attempt 0: text element role=text",
                                       "AX insert accepted, not shown yet → counted as inserted"}));
    EXPECT_TRUE(keyboard.pastes.isEmpty());
}

// Once a field has said yes, a paste could put the text in twice. So an unchanged value is taken
// for a slow field and counted as inserted, whether it catches up within the repeated reads, after
// them or never.
TEST_F(TextInserterTest, FieldThatAcceptedTheTextIsNeverPastedInto) {
    struct Case {
        const char* name;
        FakeElement::Replace replace;
        int lateReads;
        QString lastMessage;
    };
    // Three late reads still fall within the inserter's patience, six do not; only the log line
    // differs, the result is the same.
    const QList<Case> cases = {
        {"shows it on the third read", FakeElement::Replace::appliesLate, 3, "AX insert verified"},
        {"shows it on the sixth read", FakeElement::Replace::appliesLate, 6,
         "AX insert accepted, not shown yet → counted as inserted"},
        {"never shows it", FakeElement::Replace::ignores, 0,
         "AX insert accepted, not shown yet → counted as inserted"},
    };
    for (const Case& c : cases) {
        pasteTarget = FakeAccessibility::textField("Dear ");
        pasteTarget->replace = c.replace;
        pasteTarget->lateReads = c.lateReads;
        accessibility.focused = pasteTarget;
        keyboard.pastes.clear();
        lines.clear();
        insert("Sam");
        // Nothing is reported while the reads are still being repeated.
        EXPECT_FALSE(result) << c.name;
        timers.advance(2s);

        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(result->inserted) << c.name;
        EXPECT_FALSE(result->status) << c.name;
        EXPECT_EQ(messages().last(), c.lastMessage) << c.name;
        EXPECT_TRUE(keyboard.pastes.isEmpty()) << c.name;
        // The counter runs on over all the cases, so it must stay at zero throughout.
        EXPECT_EQ(pasteboard.writes, 0) << c.name;
        // The field catches up in its own time, with the text once.
        accessibility.value(result->element);
        accessibility.value(result->element);
        // The ignoring field stays at "Dear ", so only the late ones are compared. Had a paste
        // been sent as well, "Sam" would stand there twice.
        if (c.replace == FakeElement::Replace::appliesLate) {
            EXPECT_EQ(pasteTarget->value, "Dear Sam") << c.name;
        }
    }
}

// Here the value did change, but not to the expected text, which is neither a success nor a slow
// field. The result is inserted and unconfirmed at once, with a status that points to where the
// text can be found. A paste would only add to the damage.
TEST_F(TextInserterTest, FieldThatTookTheTextButHoldsSomethingElseIsNotPastedIntoAndKeepsTheClipboard) {
    accessibility.focused = FakeAccessibility::textField("Dear ");
    accessibility.focused->replace = FakeElement::Replace::mangles;
    insert("Sam");
    timers.advance(2s);

    ASSERT_TRUE(result);
    EXPECT_TRUE(result->inserted);
    EXPECT_TRUE(result->unconfirmed);
    EXPECT_EQ(result->status, "Inserted into Editor — not confirmed; the text is in Dictations");
    EXPECT_TRUE(keyboard.pastes.isEmpty());
    EXPECT_EQ(pasteboard.writes, 0);
    EXPECT_EQ(pasteboard.content, userContent);
    EXPECT_EQ(messages().last(), "AX insert changed the field unexpectedly → unconfirmed");
}

// Follows one paste from start to end: text offered at 0 ms, keys at 80, result by 180, clipboard
// restored at 680.
TEST_F(TextInserterTest, RefusingFieldGetsThePasteAndTheClipboardComesBack) {
    pasteTarget = FakeAccessibility::textField("Hi ");
    pasteTarget->replace = FakeElement::Replace::refuses;
    accessibility.focused = pasteTarget;
    insert("there");

    // The text is offered at once and the keys follow 80 ms later, after releasing held modifiers.
    EXPECT_EQ(pasteboard.text(), "there");
    EXPECT_TRUE(keyboard.pastes.isEmpty());
    // Stops one millisecond short of the delay and then completes it, which pins the 80 ms
    // exactly.
    timers.advance(79ms);
    EXPECT_TRUE(keyboard.pastes.isEmpty());
    timers.advance(1ms);
    EXPECT_EQ(keyboard.pastes, QList<PasteChord>({PasteChord::standard}));
    EXPECT_EQ(keyboard.modifierReleases, 1);

    timers.advance(100ms);
    // The result comes while the dictation is still on the clipboard; the caller does not wait for
    // the restore.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->inserted);
    EXPECT_FALSE(result->status);
    EXPECT_EQ(pasteTarget->value, "Hi there");
    EXPECT_FALSE(pasteboard.lastSecret);

    // 0.6 s after the keys the user's clipboard is back, every format in its order.
    timers.advance(499ms);
    EXPECT_TRUE(pasteboard.restores.isEmpty());
    timers.advance(1ms);
    EXPECT_EQ(pasteboard.restores, QList<PasteboardSnapshot>({userContent}));
    EXPECT_EQ(pasteboard.content, userContent);
}

// The old content comes back only if there was some and the clipboard still holds what the paste
// put there. Restoring an empty clipboard would only throw the dictation away, and restoring over
// a newer copy would destroy it.
TEST_F(TextInserterTest, ClipboardRestoreRules) {
    enum class Meanwhile { nothing, anotherApplicationCopies, wordlarkCopies };
    struct Case {
        const char* name;
        PasteboardSnapshot before;
        Meanwhile meanwhile;
        std::optional<PasteboardSnapshot> restored;
        QString textAfterwards;
    };
    const PasteboardSnapshot copiedMeanwhile{{{"text/plain;charset=utf-8", "copied meanwhile"}}};
    const QList<Case> cases = {
        {"restored while still ours", userContent, Meanwhile::nothing, userContent, "user's text"},
        {"empty clipboard keeps the dictation", {}, Meanwhile::nothing, std::nullopt, "dictated"},
        {"someone else copied meanwhile", userContent, Meanwhile::anotherApplicationCopies, std::nullopt,
         "copied meanwhile"},
        // A recovered dictation that Wordlark itself copies is no longer the paste's text either.
        {"a recovered dictation was copied meanwhile", userContent, Meanwhile::wordlarkCopies, std::nullopt,
         "recovered dictation"},
    };
    for (const Case& c : cases) {
        // Assigned in place, so the inserter goes on using the same object with its counters and
        // restores emptied. The previous round has run past its restore by now, so no pending one
        // can hit the new content.
        pasteboard = FakePasteboard();
        pasteboard.content = c.before;
        // An element inside a web page gets the paste without a try through accessibility first.
        pasteTarget = FakeAccessibility::element("paragraph", FakeAccessibility::element("document web"));
        pasteTarget->value = "";
        accessibility.focused = pasteTarget;
        insert("dictated");
        // The keys went out at 80 ms and the restore is due at 680, so at 200 ms the result is in
        // and there is still time for another copy.
        timers.advance(200ms);
        ASSERT_TRUE(result) << c.name;
        EXPECT_FALSE(result->status) << c.name;
        if (c.meanwhile == Meanwhile::anotherApplicationCopies) pasteboard.copyElsewhere(copiedMeanwhile);
        if (c.meanwhile == Meanwhile::wordlarkCopies)
            pasteboard.setText("recovered dictation", false, PasteSelections::clipboard);
        timers.advance(1s);
        EXPECT_EQ(pasteboard.restores.isEmpty(), !c.restored) << c.name;
        if (c.restored) {
            EXPECT_EQ(pasteboard.restores.last(), *c.restored) << c.name;
        }
        EXPECT_EQ(pasteboard.text(), c.textAfterwards) << c.name;
    }
}

// The second insertion starts at 300 ms, before the first restore. It keeps the snapshot that was
// already taken and moves the restore to 600 ms after its own keys: 300 + 80 + 600 = 980 ms. That
// is why there is one snapshot and one restore for two pastes.
TEST_F(TextInserterTest, TwoPastesWithinTheRestoreDelayPutBackTheUsersClipboardOnce) {
    pasteTarget = FakeAccessibility::textField("");
    pasteTarget->replace = FakeElement::Replace::refuses;
    accessibility.focused = pasteTarget;
    insert("first ");
    timers.advance(300ms);
    ASSERT_TRUE(result);
    insert("second");
    timers.advance(300ms);
    // The first paste's restore would be due now; it must not bring back the user's clipboard under
    // the second paste, nor save the first dictation as "the user's clipboard".
    EXPECT_TRUE(pasteboard.restores.isEmpty());
    timers.advance(2s);

    EXPECT_EQ(pasteTarget->value, "first second");
    EXPECT_EQ(pasteboard.restores, QList<PasteboardSnapshot>({userContent}));
    EXPECT_EQ(pasteboard.snapshots, 1);
}

// The status tells the user where the text is, so it depends on what happened: sent but not seen,
// sent to a password field, where Dictations is not mentioned, or never sent, where the clipboard
// keeps the text for a paste by hand.
TEST_F(TextInserterTest, PasteThatDoesNotShowUpIsUnconfirmedAndTheClipboardComesBack) {
    struct Case {
        const char* name;
        FakeElementPtr element;
        bool password;
        std::optional<QString> keyFailure;
        QString status;
        // What the clipboard holds once the paste is over: the user's content, unless the text never
        // went out.
        QString clipboardAfterwards;
    };
    auto unreadable = FakeAccessibility::element("section", FakeAccessibility::element("document web"));
    auto ignoring = FakeAccessibility::textField("abc ");
    ignoring->replace = FakeElement::Replace::refuses;
    auto terminal = FakeAccessibility::element("terminal");
    terminal->value = "$ ";
    auto password = FakeAccessibility::textField("abc");
    password->password = true;
    password->replace = FakeElement::Replace::refuses;
    auto refusing = FakeAccessibility::textField("abc ");
    refusing->replace = FakeElement::Replace::refuses;
    const QString unconfirmed = "Pasted into Editor — not confirmed; the text is in Dictations";
    const QList<Case> cases = {
        {"field ignores the keys", ignoring, false, std::nullopt, unconfirmed, "user's text"},
        {"element without readable text", unreadable, false, std::nullopt, unconfirmed, "user's text"},
        {"terminal", terminal, false, std::nullopt, unconfirmed, "user's text"},
        {"password field ignores the keys", password, true, std::nullopt,
         "Pasted into Editor — not confirmed", "user's text"},
        {"keys that could not be sent", refusing, false, "no X display", "Copied — press Ctrl+V", "dictated"},
    };
    for (const Case& c : cases) {
        pasteboard = FakePasteboard();
        pasteboard.content = userContent;
        // Set in each round, also to nothing, so that a failure does not carry over to the next
        // case.
        keyboard.failure = c.keyFailure;
        // Without a target the keys are counted but change no field, which makes each paste look
        // ignored.
        pasteTarget = nullptr;
        accessibility.focused = c.element;
        insert("dictated");
        timers.advance(2s);
        ASSERT_TRUE(result) << c.name;
        // The flag is true in all five cases, even where no keys went out; only unconfirmed and
        // the status tell these apart from a verified insertion.
        EXPECT_TRUE(result->inserted) << c.name;
        EXPECT_TRUE(result->unconfirmed) << c.name;
        EXPECT_EQ(result->passwordField, c.password) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        EXPECT_EQ(pasteboard.text(), c.clipboardAfterwards) << c.name;
    }
}

// The usual restore must be skipped here: the user is told to press Ctrl+V, and that works only
// while the dictation is still on the clipboard. The cause goes to the log and not into the
// status.
TEST_F(TextInserterTest, KeysThatCannotBeSentLeaveTheTextOnTheClipboard) {
    keyboard.failure = "no X display";
    accessibility.focused =
        FakeAccessibility::element("paragraph", FakeAccessibility::element("document web"));
    insert("dictated");
    timers.advance(2s);

    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, "Copied — press Ctrl+V");
    EXPECT_EQ(pasteboard.text(), "dictated");
    EXPECT_TRUE(pasteboard.restores.isEmpty());
    EXPECT_EQ(messages().last(), "paste keys not sent (no X display) → text left on clipboard");
}

// The terminal chord pastes from the primary selection, so the text is offered there too, and both
// selections have to be saved and restored.
TEST_F(TextInserterTest, TerminalGetsThePrimarySelectionsPasteAndBothSelectionsComeBack) {
    const FakePasteboard::Formats userSelection{{"text/plain;charset=utf-8", "selected in a terminal"}};
    pasteboard.selectElsewhere(userSelection);
    pasteTarget = FakeAccessibility::element("terminal");
    pasteTarget->value = "$ ";
    pasteTarget->selection = {2, 2};
    // Being editable would make it a text element elsewhere; the terminal role takes precedence,
    // so no replacement is attempted.
    pasteTarget->editable = true;
    accessibility.focused = pasteTarget;
    // Replaces the fixture's handler, which would paste the clipboard and hide a missing primary
    // selection.
    keyboard.onPaste = [this](PasteChord) { pasteTarget->type(pasteboard.primaryText()); };
    insert("ls");
    timers.advance(300ms);

    ASSERT_TRUE(result);
    EXPECT_FALSE(result->status);
    EXPECT_FALSE(result->unconfirmed);
    EXPECT_EQ(keyboard.pastes, QList<PasteChord>({PasteChord::terminal}));
    EXPECT_TRUE(pasteTarget->replacements.isEmpty());
    EXPECT_EQ(pasteTarget->value, "$ ls");
    EXPECT_EQ(messages().first(), "attempt 0: terminal role=terminal");
    EXPECT_EQ(messages().last(), "paste verified");
    timers.advance(1s);
    EXPECT_EQ(pasteboard.content, userContent);
    EXPECT_EQ(pasteboard.primary, userSelection);
}

// The first text follows the blank of the prompt and gets none added; the second follows a full
// stop and gets one. This works only where the screen and the caret can be read.
TEST_F(TextInserterTest, TerminalWhoseScreenCanBeReadGetsOneBlankBetweenDictations) {
    pasteTarget = FakeAccessibility::element("terminal");
    pasteTarget->value = "$ ";
    pasteTarget->selection = {2, 2};
    accessibility.focused = pasteTarget;
    keyboard.onPaste = [this](PasteChord) { pasteTarget->type(pasteboard.primaryText()); };
    insert("Please send the report.");
    timers.advance(2s);
    insert("The meeting went well.");
    timers.advance(2s);
    EXPECT_EQ(pasteTarget->value, "$ Please send the report. The meeting went well.");
}

// A terminal's screen reflows the line that the text makes wrap past its width, and keeps or drops the
// line breaks at the wrap as it likes: the text is seen arriving all the same, while other output is not
// taken for it. Either way both selections come back.
TEST_F(TextInserterTest, TerminalScreenThatWrapsTheTextStillShowsItArriving) {
    struct Case {
        const char* name;
        QString screen;
        // The caret stands behind the last visible character and not at the end of the screen. "$
        // Please send the report." is 25 units long; with "first line" and its line break before
        // it, that makes 36.
        qsizetype caret;
        QString shown;
        bool seen;
    };
    // The first three screens hold the whole text once blanks and line breaks are disregarded. The
    // fourth shows only its first words, and the fifth had the words before the paste and gains
    // just an "x", so neither counts as an arrival.
    const QList<Case> cases = {
        {"the wrapped line loses its line break", "$ Please send the report.\n", 25,
         "$ Please send the report. The meeting went\nwell.", true},
        {"the wrap splits a word", "$ Please send the report.\n\n", 25,
         "$ Please send the report. The mee\nting went well.\n\n", true},
        {"the screen scrolls its first line away", "first line\n$ Please send the report.\n", 36,
         "$ Please send the report. The meeting\n went well.\n", true},
        {"other output arrives instead", "$ Please send the report.\n", 25,
         "$ Please send the report.\nThe meeting\n", false},
        {"the same words stand earlier on the screen", "The meeting went well.\n$ ", 25,
         "The meeting went well.\n$ x", false},
    };
    const FakePasteboard::Formats userSelection{{"text/plain;charset=utf-8", "selected in a terminal"}};
    for (const Case& c : cases) {
        pasteboard = FakePasteboard();
        pasteboard.content = userContent;
        pasteboard.selectElsewhere(userSelection);
        pasteTarget = FakeAccessibility::element("terminal");
        pasteTarget->value = c.screen;
        pasteTarget->selection = {c.caret, c.caret};
        accessibility.focused = pasteTarget;
        // Swaps the whole screen instead of typing at the caret, since a reflow may also change
        // what stood before it.
        keyboard.onPaste = [this, shown = c.shown](PasteChord) { pasteTarget->value = shown; };
        lines.clear();
        insert("The meeting went well.");
        // Ends before the restore at 680 ms, so the verdict is checked first and the two
        // selections afterwards.
        timers.advance(600ms);
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(result->inserted) << c.name;
        EXPECT_EQ(result->unconfirmed, !c.seen) << c.name;
        EXPECT_EQ(result->status.has_value(), !c.seen) << c.name;
        EXPECT_EQ(messages().last(), c.seen ? "paste verified" : "paste unverified") << c.name;
        timers.advance(1s);
        EXPECT_EQ(pasteboard.content, userContent) << c.name;
        EXPECT_EQ(pasteboard.primary, userSelection) << c.name;
    }
}

// The search starts at the focused element, which counts as the first, and goes up through its
// parents. A paragraph, 18 sections and then the web document make 20, the last position that is
// still found.
TEST_F(TextInserterTest, WebAreaIsLookedForAmongTheFirstTwentyElements) {
    struct Case {
        const char* name;
        int ancestorsBelowWebArea;
        bool editable;
        QStringList messages;
    };
    const QList<Case> cases = {
        {"element is the web area",
         -1,
         false,
         {"attempt 0: web-area fallback role=document web", "paste verified"}},
        {"web area is the 20th element",
         18,
         false,
         {"attempt 0: web-area fallback role=paragraph", "paste verified"}},
        {"text element inside a web page",
         3,
         true,
         {"attempt 0: text element role=paragraph", "web text element → paste", "paste verified"}},
    };
    for (const Case& c : cases) {
        // Built from the top down: each new element takes the chain so far as its parent, and the
        // last one made has the focus.
        FakeElementPtr chain =
            FakeAccessibility::element("document web", FakeAccessibility::element("frame"));
        for (int i = 0; i < c.ancestorsBelowWebArea; ++i)
            chain = FakeAccessibility::element("section", chain);
        if (c.ancestorsBelowWebArea >= 0) chain = FakeAccessibility::element("paragraph", chain);
        chain->editable = c.editable;
        chain->value = "";
        pasteTarget = chain;
        accessibility.focused = chain;
        lines.clear();
        insert("hello");
        timers.advance(2s);
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(result->inserted) << c.name;
        EXPECT_EQ(messages(), c.messages) << c.name;
        // Even the editable paragraph must not be asked to take the text directly, since it
        // belongs to a web page.
        EXPECT_TRUE(chain->replacements.isEmpty()) << c.name;
        EXPECT_EQ(chain->value, "hello") << c.name;
    }
}

// The first look happens at once and three more follow at 300 ms intervals, so the inserter gives
// up at 900 ms. The callback still runs, with inserted false and no element, and the clipboard is
// left alone for the caller to decide.
TEST_F(TextInserterTest, NoUsableElementGivesUpAfterFourAttempts) {
    // Wordlark's own window is active: there is no other application to paste into.
    workspace.frontmost->pid = QCoreApplication::applicationPid();
    // The web area is the 21st element: too far up.
    FakeElementPtr chain = FakeAccessibility::element("document web");
    // The 20 panels come first when going up, which puts the web document in position 21.
    for (int i = 0; i < 20; ++i)
        chain = FakeAccessibility::element("panel", chain);
    accessibility.focused = chain;
    insert("lost");

    for (int attempt = 1; attempt < 4; ++attempt) {
        EXPECT_FALSE(result);
        // One look was made before the first advance, so the count equals the loop's number at
        // this point.
        EXPECT_EQ(accessibility.focusLookups, attempt);
        timers.advance(300ms);
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(timers.elapsed(), 900ms);
    EXPECT_FALSE(result->inserted);
    EXPECT_TRUE(result->element.isNull());
    EXPECT_EQ(messages(), QStringList({"attempt 0: focused role=panel not text, no web area",
                                       "attempt 1: focused role=panel not text, no web area",
                                       "attempt 2: focused role=panel not text, no web area",
                                       "attempt 3: focused role=panel not text, no web area",
                                       "giving up — history/clipboard fallback"}));
    EXPECT_EQ(pasteboard.writes, 0);
}

// When the four looks find no field but another application is active, the text is pasted blindly
// into its window. The terminal chord is used whatever the window class says.
TEST_F(TextInserterTest, ActiveWindowOfAnotherApplicationWithoutAFieldGetsAPaste) {
    struct Case {
        const char* name;
        QString windowClass;
        FakeElementPtr focused;
        PasteChord chord;
    };
    // Any of them may be a terminal: never Ctrl+V, which a terminal hands its program as ^V.
    const QList<Case> cases = {
        {"no accessible element", "Editor", nullptr, PasteChord::terminal},
        {"an element that takes no text", "Editor", FakeAccessibility::element("panel"),
         PasteChord::terminal},
        {"a terminal without accessibility", "XTerm", nullptr, PasteChord::terminal},
    };
    for (const Case& c : cases) {
        pasteboard = FakePasteboard();
        pasteboard.content = userContent;
        workspace.frontmost->windowClass = c.windowClass;
        accessibility.focused = c.focused;
        lines.clear();
        insert("dictated");
        // The last look is at 900 ms and the text is offered in the same moment, with the keys
        // still 80 ms away.
        timers.advance(900ms);
        // Skips the four lines about the attempts.
        EXPECT_EQ(messages().mid(4), QStringList({"no accessible field → paste into the active window"}))
            << c.name;
        EXPECT_EQ(pasteboard.text(), "dictated") << c.name;
        // It isn't known which selection the window will paste from, so both must hold the text.
        EXPECT_EQ(pasteboard.primaryText(), "dictated") << c.name;
        timers.advance(80ms);
        EXPECT_EQ(keyboard.pastes.last(), c.chord) << c.name;
        // Nothing can be read back: the paste is sent but unconfirmed, and the user's clipboard comes
        // back as after any.
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(result->inserted) << c.name;
        EXPECT_TRUE(result->unconfirmed) << c.name;
        EXPECT_TRUE(result->element.isNull()) << c.name;
        EXPECT_EQ(result->status, "Pasted into Editor — not confirmed; the text is in Dictations") << c.name;
        EXPECT_EQ(messages().last(), "paste sent, unverified") << c.name;
        timers.advance(600ms);
        EXPECT_EQ(pasteboard.content, userContent) << c.name;
    }
    // Without any active window the text is left to the clipboard fallback.
    workspace.frontmost.reset();
    accessibility.focused = nullptr;
    insert("dictated");
    timers.advance(2s);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->inserted);
}

// Only the character before the insertion point decides; nothing is added after the text, so
// "tail" becomes "Nexttail". With a selection it is the character before its start: "onetwo" with
// {3, 6} looks at the "e". A straight quote opens when it stands at the start or after a blank, as
// in say ", and closes after a letter, as in "yes". Passwords get no blank, because it would
// become part of them.
TEST_F(TextInserterTest, DictationAfterAWordOrAMarkGetsOneBlankBeforeIt) {
    struct Case {
        const char* name;
        QString value;
        TextRange selection;
        bool password;
        QString expected;
    };
    const QList<Case> cases = {
        {"after a full stop", "The report.", {11, 11}, false, "The report. Next"},
        {"after a word", "Hello", {5, 5}, false, "Hello Next"},
        {"after a number", "Chapter 7", {9, 9}, false, "Chapter 7 Next"},
        {"after a letter with a selection replaced", "onetwo", {3, 6}, false, "one Next"},
        {"after an emoji", "Great 😀", {8, 8}, false, "Great 😀 Next"},
        {"at the start of the field", "", {0, 0}, false, "Next"},
        {"at the start of a text", "tail", {0, 0}, false, "Nexttail"},
        {"after a blank", "Hello ", {6, 6}, false, "Hello Next"},
        {"after a line break", "Hello\n", {6, 6}, false, "Hello\nNext"},
        {"after an opening bracket", "see (", {5, 5}, false, "see (Next"},
        {"after an opening curly quote", "say “", {5, 5}, false, "say “Next"},
        {"after an opening straight quote", "say \"", {5, 5}, false, "say \"Next"},
        {"after an opening straight quote at the start", "'", {1, 1}, false, "'Next"},
        {"after a closing straight quote", "said \"yes\"", {10, 10}, false, "said \"yes\" Next"},
        {"after a closing apostrophe", "the boys'", {9, 9}, false, "the boys' Next"},
        {"in a password", "pa", {2, 2}, true, "paNext"},
    };
    for (const Case& c : cases) {
        auto field = FakeAccessibility::textField(c.value, c.selection);
        field->password = c.password;
        accessibility.focused = field;
        insert("Next");
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(result->inserted) << c.name;
        EXPECT_EQ(field->value, c.expected) << c.name;
        EXPECT_EQ(result->passwordField, c.password) << c.name;
        EXPECT_EQ(lines.last(), "[Editor] AX insert verified") << c.name;
    }
}

// The dictation's own white space already separates it, and a line break or a no-break space
// counts as much as a plain blank.
TEST_F(TextInserterTest, DictationThatStartsWithABlankGetsNoSecondOne) {
    struct Case {
        const char* name;
        QString dictated;
        QString expected;
    };
    const QList<Case> cases = {
        {"a blank", " Next", "The report. Next"},
        {"a line break", "\nNext", "The report.\nNext"},
        {"a no-break space", "\u00A0Next", "The report.\u00A0Next"},
    };
    for (const Case& c : cases) {
        auto field = FakeAccessibility::textField("The report.", {11, 11});
        accessibility.focused = field;
        insert(c.dictated);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(field->value, c.expected) << c.name;
    }
}

// Both ways in have to apply the same rule about blanks: the second text follows "today." and gets
// exactly one, whether it is set or pasted.
TEST_F(TextInserterTest, TwoDictationsInARowReadAsTwoSentences) {
    struct Case {
        const char* name;
        FakeElement::Replace replace;
    };
    // Through the accessibility service, and by paste where the field refuses it.
    for (const Case& c : {Case{"accessibility", FakeElement::Replace::applies},
                          Case{"paste", FakeElement::Replace::refuses}}) {
        pasteTarget = FakeAccessibility::textField("");
        pasteTarget->replace = c.replace;
        accessibility.focused = pasteTarget;
        insert("We met today.");
        // Lets the first insertion finish, including its clipboard restore, so the second one
        // starts afresh.
        timers.advance(2s);
        insert("The meeting went well.");
        timers.advance(2s);
        ASSERT_TRUE(result) << c.name;
        EXPECT_FALSE(result->status) << c.name;
        EXPECT_EQ(pasteTarget->value, "We met today. The meeting went well.") << c.name;
    }
}

// Each attempt looks anew, so a field that gets the focus late is still found: nothing at 0 ms, an
// element without a role at 300, a text field at 600. With no active window the log shows "?" for
// its name, and there is no pid to enable accessibility for.
TEST_F(TextInserterTest, AttemptsLogMissingFocusAndUnreadableRolesAndFindALateField) {
    workspace.frontmost.reset();
    insert("hello");
    auto unnamed = FakeAccessibility::element("label");
    unnamed->role.reset();
    accessibility.focused = unnamed;
    timers.advance(300ms);
    accessibility.focused = FakeAccessibility::textField("");
    timers.advance(300ms);

    ASSERT_TRUE(result);
    EXPECT_TRUE(result->inserted);
    EXPECT_EQ(linesWithout("[?] "),
              QStringList({"attempt 0: no focused element", "attempt 1: focused role=? not text, no web area",
                           "attempt 2: text element role=text", "AX insert verified"}));
    EXPECT_TRUE(accessibility.enabledPids.isEmpty());
}

// Covers both ways into a password field. "word" follows an emoji, which would bring a blank in an
// ordinary field, but here it is appended as it is. The paste has to be marked as secret when it
// is written to the clipboard.
TEST_F(TextInserterTest, PasswordFieldIsCheckedByLengthAndItsPasteIsMarkedSecret) {
    auto password = FakeAccessibility::textField("pa");
    password->role = "password text";
    password->password = true;
    accessibility.focused = password;
    insert("ss😀");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->passwordField);
    EXPECT_EQ(lines.last(), "[Editor] AX insert verified");
    EXPECT_EQ(password->value, "pass😀");
    EXPECT_TRUE(result->passwordField);

    password->replace = FakeElement::Replace::refuses;
    pasteTarget = password;
    insert("word");
    timers.advance(2s);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->status);
    EXPECT_EQ(password->value, "pass😀word");
    EXPECT_TRUE(result->passwordField);
    EXPECT_TRUE(pasteboard.lastSecret);
    EXPECT_TRUE(result->passwordField);
}

// With holding set, the fake queues the inserter's questions until answer() is called, which
// stands for a slow service. The inserter must go on only when the answers come and must not block
// in the meantime.
TEST_F(TextInserterTest, InsertionWaitsForTheServicesAnswersWithoutTouchingTheField) {
    pasteTarget = FakeAccessibility::textField("Hi ");
    pasteTarget->replace = FakeElement::Replace::refuses;
    accessibility.focused = pasteTarget;
    accessibility.holding = true;
    insert("there");
    // Nothing was asked of the field yet: the work waits on the service's thread.
    EXPECT_EQ(accessibility.focusLookups, 0);
    EXPECT_GT(accessibility.heldWork(), 0);
    EXPECT_EQ(pasteboard.writes, 0);

    // The look, the refused replacement and the field before the paste.
    accessibility.answer();
    EXPECT_EQ(pasteboard.text(), "there");
    // Covers the 80 ms before the keys and the 100 ms before the read-back.
    timers.advance(180ms);
    EXPECT_EQ(keyboard.pastes, QList<PasteChord>({PasteChord::standard}));
    // The read-back waits for its answer too.
    EXPECT_FALSE(result);
    EXPECT_EQ(accessibility.heldWork(), 1);
    accessibility.answer();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->inserted);
    EXPECT_EQ(pasteTarget->value, "Hi there");
    EXPECT_EQ(messages(), QStringList({"attempt 0: text element role=text",
                                       "AX insert failed or unverified → paste", "paste verified"}));
}

// Destroying the inserter has to cancel what it left behind, either the timer for its next look or
// an answer still on its way. Otherwise a callback would run on an object that is gone.
TEST_F(TextInserterTest, InserterThatIsGoneReportsNothing) {
    struct Case {
        const char* name;
        bool serviceStillAnswering;
    };
    const QList<Case> cases = {
        {"gone while waiting for a field", false},
        {"gone while the service answers", true},
    };
    for (const Case& c : cases) {
        accessibility.holding = c.serviceStillAnswering;
        // Hides the fixture's inserter, which can't be destroyed in the middle of a test. It also
        // gets no log function.
        auto inserter =
            std::make_unique<TextInserter>(accessibility, keyboard, pasteboard, workspace, timers, nullptr);
        bool reported = false;
        inserter->insert("hello", [&](const InsertionResult&) { reported = true; });
        inserter.reset();
        // The field appears only after the inserter is gone, so a leftover attempt would find it
        // and fill it in, which the last check would notice.
        accessibility.focused = FakeAccessibility::textField("");
        accessibility.answer();
        timers.advance(2s);
        EXPECT_FALSE(reported) << c.name;
        EXPECT_EQ(accessibility.focused->value, "") << c.name;
    }
}

} // namespace
