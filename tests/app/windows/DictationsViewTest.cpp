/*
 * Drives a live DictationsView over a harness's history, window model, audio player and file
 * opener, and checks what a user would see and could do. Most tests fill the history first, then
 * call the fixture's open(), then read the list's model, its delegate's text and rectangles, or
 * the pixels it draws. Input arrives as sent mouse and key events, triggered menu actions, search
 * text, or reveal requests set on the model; results are read back from the history, clipboard,
 * player and opener. Changes that the view takes up through the event loop need processEvents()
 * before the check. The three tests on long lists build their own HistoryStore and view instead of
 * using the fixture's.
 */
#include "app/windows/DictationsView.h"

#include "app/windows/DateText.h"
#include "app/windows/WindowStyle.h"
#include "kit/history/HistorySyncPayload.h"
#include "kit/storage/AtomicFile.h"
#include "tests/support/FakeCloudStore.h"
#include "tests/support/KeyPress.h"
#include "tests/support/MenuText.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WindowFit.h"
#include "tests/support/WindowHarness.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

#include <functional>

#include <gtest/gtest.h>

namespace lark {
namespace {

// The most contrasting colour of `area` in `image` against `background` among its strongly coloured
// pixels, or among its grey ones: the ink that text and icons there are drawn in.
std::optional<QColor> strongestInk(const QImage& image, const QRect& area, const QColor& background,
                                   bool coloured) {
    // Stays empty when no pixel beats the starting contrast of 1.2, which lets callers tell
    // "nothing of that kind is drawn" from a faint colour.
    std::optional<QColor> strongest;
    double best = 1.2; // lighter than this is the background or the edge of a glyph
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The two kinds leave a gap between them: above 0.4 saturation a pixel is coloured, up
            // to 0.08 it is grey. One at 0.2 is skipped in both modes, so a tinted glyph edge is
            // not taken for either ink.
            if ((pixel.hslSaturationF() > 0.4) != coloured || (!coloured && pixel.hslSaturationF() > 0.08))
                continue;
            const double contrast = WindowStyle::contrast(pixel, background);
            if (contrast > best) {
                best = contrast;
                strongest = pixel;
            }
        }
    return strongest;
}

// The largest difference in a single channel, not a sum: (10, 20, 30) against (12, 10, 30) gives
// 10. Alpha is not compared.
int channelDistance(const QColor& a, const QColor& b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Gives each test a fresh harness and no view yet, so a test decides what the history holds before
// the view first reads it. The helpers below dereference `view`, so open() has to come before
// them.
class DictationsViewTest : public ::testing::Test {
protected:
    // The size is fixed because wrapping, cut facts and scrolling depend on it. The events are
    // processed so that the view is laid out before a test asks for row rectangles. A second call
    // builds the new view before the old one is destroyed; a test that must not have both at once
    // resets `view` first.
    DictationsView& open() {
        view = std::make_unique<DictationsView>(h.history, h.model, h.player, h.opener);
        view->resize(700, 420);
        view->show();
        QApplication::processEvents();
        return *view;
    }

    // Reads the model the list shows, in row order, so a search narrows the result and the newest
    // dictation comes first. Rows of a page not yet fetched are not included.
    QStringList shownTexts() {
        QStringList texts;
        for (int row = 0; row < view->shown()->rowCount(); ++row)
            texts << view->shown()->index(row, 0).data().toString();
        return texts;
    }

    // A left click where `place` is on the row of `id`, as the mouse makes it.
    void click(const QUuid& id, QRect (*place)(const QRect&)) {
        // `place` maps a row's rectangle to a button's, as DictationDelegate::copyRect and
        // playRect do, and the middle of that is clicked. visualRect() is in viewport coordinates,
        // which is why the events go to the viewport and not to the list.
        const QPoint at = place(view->list()->visualRect(view->shownIndex(id))).center();
        QWidget* viewport = view->list()->viewport();
        const QPointF global = viewport->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        // In Qt the last button argument is the state after the event: the left button is held
        // during the press and no longer at the release. sendEvent() delivers at once, so callers
        // can check the effect right after click() returns.
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }

    // Empty when the row offers no play button; otherwise the title follows the player, "Play the
    // recorded audio" or "Stop".
    std::optional<QString> playTitle(const QUuid& id) {
        return view->delegate()->playTitle(view->shownIndex(id));
    }

    // Joins each symbol and text into one line such as "tray: not inserted", so a whole list of
    // facts compares in one expectation and a failure prints readably.
    static QStringList factLines(const QList<DictationDelegate::Fact>& facts) {
        QStringList lines;
        for (const DictationDelegate::Fact& fact : facts)
            lines << fact.symbol + ": " + fact.text;
        return lines;
    }

    // Declared before `view` so that it is destroyed after it: the view is built on the harness's
    // history, model, player and opener.
    test::WindowHarness h;
    std::unique_ptr<DictationsView> view;
};

TEST_F(DictationsViewTest, TheEmptyListNamesTheDictationKeyAndAMissingProviderKey) {
    struct Case {
        const char* name;
        MainWindowModel::DictationHint hint;
        QString description;
    };
    // Each hint holds the name of the key to hold and, if a provider key is missing, the
    // provider's name. Only the second case has one, and it adds a second line to the same first
    // sentence.
    const QList<Case> cases = {
        {"key known, provider key stored",
         {"Right Super", std::nullopt},
         "Hold Right Super and talk — everything you dictate lands here."},
        {"no provider key",
         {"F13", "Groq"},
         "Hold F13 and talk — everything you dictate lands here.\nDictation needs a Groq API key first: add "
         "one "
         "in Settings → Models."},
    };
    DictationsView& dictations = open();
    for (const Case& c : cases) {
        // The hint changes while the view is open and the description is read with no event
        // processing between, so it has to be current as soon as the setter returns.
        h.model.setDictationHint(c.hint);
        EXPECT_EQ(dictations.placeholderDescription(), c.description) << c.name;
    }
    test::saveScreenshot(dictations, "dictations-empty-without-key");
    // Once the key is there, the list says only how to dictate.
    h.model.setDictationHint({"F13", std::nullopt});
    EXPECT_EQ(dictations.placeholderDescription(), "Hold F13 and talk — everything you dictate lands here.");
}

// No hint is set here, so the description falls back to "your dictation key" where the other test
// has a key's name.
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
    // A search term changes the placeholder even though there is nothing to search: the message
    // depends on the search field, while Clear All depends on the history and stays disabled.
    EXPECT_EQ(dictations.placeholderTitle(), "No matches");
    EXPECT_EQ(dictations.placeholderDescription(), "No dictation contains “q”.");
    EXPECT_FALSE(dictations.clearAllButton()->isEnabled());
}

TEST_F(DictationsViewTest, TheSearchLooksOnlyAtTheTextIgnoringCase) {
    // "uh" occurs only in the raw transcript and "Mail" only as the application, so the last two
    // cases would find this entry if the search looked beyond the text.
    h.dictate(HistoryEntry{{}, "Meet me at the Strasse", {}, "Mail", "meet me at the strasse uh"});
    h.dictate("call ALICE tomorrow");
    h.dictate("nospaces");
    // The same accented letter in two encodings: one code point here, a plain e followed by a
    // combining accent in the next text. Comparing code points one by one would match only one of
    // them.
    const QString composed = QString::fromUtf8("Lunch at the caf\u00E9");
    const QString decomposed = QString::fromUtf8("Le Cafe\u0301 du coin");
    h.dictate(composed);
    h.dictate(decomposed);
    DictationsView& dictations = open();
    EXPECT_EQ(shownTexts(), QStringList({decomposed, composed, "nospaces", "call ALICE tomorrow",
                                         "Meet me at the Strasse"}));
    struct Case {
        const char* name;
        QString search;
        QStringList shown;
    };
    // "straße" finds "Strasse" only if case folding may change the length, one letter becoming
    // two. "cafe" must find nothing although the decomposed text begins its word with exactly
    // those four code points: the accent that follows belongs to the last letter. The results stay
    // newest first, so the decomposed text precedes the composed one.
    const Case cases[] = {
        {"capitals find lower case", "MEET", {"Meet me at the Strasse"}},
        {"lower case finds capitals", "alice", {"call ALICE tomorrow"}},
        {"one blank finds every text with a blank",
         " ",
         {decomposed, composed, "call ALICE tomorrow", "Meet me at the Strasse"}},
        {"sharp s finds double s", "straße", {"Meet me at the Strasse"}},
        {"a composed accent finds both encodings", QString::fromUtf8("CAF\u00C9"), {decomposed, composed}},
        {"a combining accent finds both encodings", QString::fromUtf8("cafe\u0301"), {decomposed, composed}},
        {"the accent still counts", "cafe", {}},
        {"not trimmed", " nospaces", {}},
        {"only in the raw transcript", "uh", {}},
        {"only the application", "Mail", {}},
    };
    for (const Case& c : cases) {
        dictations.searchField()->setText(c.search);
        EXPECT_EQ(shownTexts(), c.shown) << c.name;
        // The placeholder replaces the list exactly when a search leaves no row, also when the
        // history itself has entries.
        EXPECT_EQ(dictations.showsPlaceholder(), c.shown.isEmpty()) << c.name;
    }
}

TEST_F(DictationsViewTest, ClearAllRemovesEveryDictationWhateverTheSearch) {
    for (const char* text : {"one", "two", "three"})
        h.dictate(QString::fromLatin1(text));
    DictationsView& dictations = open();
    dictations.searchField()->setText("nothing like it");
    EXPECT_EQ(dictations.placeholderTitle(), "No matches");
    // No row is listed, yet the button stays enabled, because it acts on the whole history and not
    // on the matches.
    ASSERT_TRUE(dictations.clearAllButton()->isEnabled());
    // In a Qt dialog Enter presses an auto-default button; with this off, Enter in the search
    // field cannot clear the history that way.
    EXPECT_FALSE(dictations.clearAllButton()->autoDefault());
    dictations.clearAllButton()->click();
    // click() runs the handler before it returns, so the history must be empty here without any
    // events being processed.
    EXPECT_TRUE(h.history.entries().isEmpty());
    EXPECT_FALSE(dictations.clearAllButton()->isEnabled());
}

TEST_F(DictationsViewTest, HostileTextIsShownAsPlainText) {
    // Markup stands in three places: the text, the application's name and the model's name. Each
    // takes its own way to the screen, so each is checked on its own below.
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
    // Row 1, since the plain dictation was added later and stands above this one.
    const QModelIndex row = dictations.shown()->index(1, 0);
    EXPECT_EQ(row.data().toString(), hostile);
    // The delegate draws each line as it stands: the markup is text, the line break a break.
    const QStringList lines =
        dictations.delegate()->shownLines(row, dictations.list()->visualRect(row), dictations.list()->font());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "<b>bold</b> & <a href='https://example.com'>link</a> <img src=x>");
    EXPECT_EQ(lines[1], "second line");
    const QStringList facts = factLines(dictations.delegate()->shownFacts(row));
    EXPECT_TRUE(facts.contains("arrow.right.circle: <i>App</i>")) << facts.join('|').toStdString();
    // The provider is cut off at the first slash of "groq/<u>model</u>". The closing tag has a
    // slash too, so cutting at the last one would leave only "u>".
    EXPECT_TRUE(facts.contains("waveform: <u>model</u>")) << facts.join('|').toStdString();
    test::saveScreenshot(dictations, "dictations-list");
}

TEST_F(DictationsViewTest, NotInsertedDrawsInTheWarningColourAndTheOtherFactsInReadableGrey) {
    // With neither an application nor a device the entry gets the fact "not inserted", the
    // coloured one this test looks for.
    const HistoryEntry entry = h.dictate(HistoryEntry{{}, "t", {}});
    DictationsView& dictations = open();
    QListView* list = dictations.list();
    const QModelIndex row = dictations.shownIndex(entry.id);
    // Stops the test before any pixels are read if the fact is missing, since the search for
    // colour would then fail for another reason.
    ASSERT_EQ(factLines(dictations.delegate()->shownFacts(row)).last(), "tray: not inserted");
    const QImage image = list->viewport()->grab().toImage();
    // This rectangle is used directly as pixel coordinates in the grabbed image, so the two must
    // share the viewport's origin and scale.
    const QRect facts = dictations.delegate()->factsRect(row, list->visualRect(row), list->font());
    const QColor base = list->palette().color(QPalette::Base);

    // The same area is searched twice, first for coloured ink and then for grey, because the date
    // and the warning share one line.
    const std::optional<QColor> orange = strongestInk(image, facts, base, true);
    ASSERT_TRUE(orange) << "nothing coloured drawn in the facts line";
    // Orange, and readable on the row.
    EXPECT_NEAR(orange->hslHueF() * 360, 35, 6) << orange->name().toStdString();
    EXPECT_GE(WindowStyle::contrast(*orange, base), 4.5) << orange->name().toStdString();

    const std::optional<QColor> grey = strongestInk(image, facts, base, false);
    ASSERT_TRUE(grey) << "nothing grey drawn in the facts line";
    const QColor secondary = WindowStyle::secondary(list->palette(), base);
    // Antialiased strokes may not reach the full pen colour, so the strongest grey pixel may
    // differ from the intended one by up to 24 in each channel.
    EXPECT_LE(channelDistance(*grey, secondary), 24)
        << grey->name().toStdString() << " drawn, " << secondary.name().toStdString() << " meant";
    // Together with the next check this keeps the contrast from 4.5 up to, but not including, 7.0:
    // a grey that is too pale fails the first, one as dark as body text the second.
    EXPECT_GE(WindowStyle::contrast(*grey, base), 4.5) << "readable";
    EXPECT_LT(WindowStyle::contrast(*grey, base), 7.0) << "secondary, not near-black";
}

TEST_F(DictationsViewTest, APlayButtonShowsOnceTheAudioIsWrittenAfterItsRow) {
    DictationsView& dictations = open();
    // The row is added and drawn first; its audio is written afterwards, away from the main thread.
    const HistoryEntry entry = h.dictate("t");
    // Lets the new row be drawn without audio first. Otherwise the row might be drawn only after
    // the audio exists, and a view that never updates the button would pass.
    QApplication::processEvents();
    const QModelIndex row = dictations.shownIndex(entry.id);
    ASSERT_EQ(dictations.delegate()->playTitle(row), std::nullopt) << "no audio kept yet";
    h.keepAudio(entry.id);
    // Other tests keep audio before the view opens and need no such call. Here the row is already
    // listed, so the history has to announce the change. The index taken before is used again
    // afterwards, so the row must have stayed in place.
    h.history.noteAudioKept(entry.id);
    EXPECT_EQ(dictations.delegate()->playTitle(row), "Play the recorded audio");
}

TEST_F(DictationsViewTest, ClearAllIsRedOnlyWhileItCanBePressed) {
    DictationsView& dictations = open();
    QPushButton* clearAll = dictations.clearAllButton();
    // Grabs the button anew at each call, so the answer fits its present state.
    const auto red = [&] {
        const QImage image = clearAll->grab().toImage();
        const std::optional<QColor> ink =
            strongestInk(image, image.rect(), clearAll->palette().color(QPalette::Button), true);
        // Red lies at both ends of the hue circle: below 0.05 is under 18 degrees, above 0.95 is
        // over 342. An achromatic colour has hue -1 in Qt and would pass the first test, but
        // strongestInk has already left those out by saturation.
        return ink && (ink->hslHueF() < 0.05 || ink->hslHueF() > 0.95) ? ink : std::nullopt;
    };
    ASSERT_FALSE(clearAll->isEnabled());
    // gtest evaluates the streamed message only when the expectation fails, which here means that
    // red() holds a colour, so dereferencing it is valid.
    EXPECT_FALSE(red()) << "drawn in " << red()->name().toStdString() << " while disabled";

    h.dictate("one");
    QApplication::processEvents();
    ASSERT_TRUE(clearAll->isEnabled());
    ASSERT_TRUE(red()) << "not red while it can be pressed";
    EXPECT_GE(WindowStyle::contrast(*red(), clearAll->palette().color(QPalette::Button)), 4.5);
}

TEST_F(DictationsViewTest, ALongFactIsCutSoThatTheFactsAfterItKeepTheirLabelsAndTheTooltipHasItWhole) {
    const QString longName = QString(300, QLatin1Char('W'));
    // Filled in all the way to the tone, so the line has five facts: date, application, model,
    // cleanup and tone. The application, at index 1, is the one too long for the window.
    const HistoryEntry entry = h.dictate(
        HistoryEntry{{}, "t", {}, longName, {}, {}, "groq/whisper-large-v3-turbo", "basic", "formal"});
    const HistoryEntry shortOne = h.dictate(HistoryEntry{{}, "t", {}, "Notes"});
    DictationsView& dictations = open();
    QListView* list = dictations.list();
    DictationDelegate* delegate = dictations.delegate();

    const QModelIndex row = dictations.shownIndex(entry.id);
    const QRect place = list->visualRect(row);
    const QStringList shown = delegate->shownFactTexts(row, place, list->font());
    ASSERT_EQ(shown.size(), 5) << shown.join('|').toStdString() << ": every fact";
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("…"))) << shown[1].toStdString();
    // Without its ellipsis the shown text must still be the beginning of the name, so it is cut at
    // the end and not in the middle.
    EXPECT_TRUE(longName.startsWith(shown[1].chopped(1)));
    EXPECT_EQ(shown.mid(2), (QStringList{"Whisper Large v3 Turbo", "Basic cleanup", "Formal"}))
        << "the facts after the long one keep their labels";
    // A tooltip exists only when something in the line was cut. The row's rectangle and font are
    // passed because they decide whether that is so.
    const std::optional<QString> tip = delegate->factsToolTip(row, place, list->font());
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->contains(longName));

    // The tooltip shows where the pointer is on the line.
    const QRect facts = delegate->factsRect(row, place, list->font());
    // The pointer is put in the middle of the facts line in both local and global coordinates. The
    // option below carries the row's rectangle and font, from which the delegate can work out the
    // same line again; helpEvent() returns true when it has handled the request.
    QHelpEvent help(QEvent::ToolTip, facts.center(), list->viewport()->mapToGlobal(facts.center()));
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = place;
    option.font = list->font();
    EXPECT_TRUE(delegate->helpEvent(&help, list, option, row));

    // The counter-case: a row whose facts all fit has no tooltip, and its last fact, the
    // application, is shown whole.
    const QModelIndex fits = dictations.shownIndex(shortOne.id);
    EXPECT_FALSE(delegate->factsToolTip(fits, list->visualRect(fits), list->font()))
        << "nothing cut, no tooltip";
    EXPECT_EQ(delegate->shownFactTexts(fits, list->visualRect(fits), list->font()).last(), "Notes");
    test::saveScreenshot(dictations, "dictations-long-fact");
}

// A row is as tall as the text it shows, at the default font and a larger one: no blank line under a
// one-line dictation, and a longer one (cut to two lines) gets the room for both above its facts.
TEST_F(DictationsViewTest, EachRowIsAsTallAsItsText) {
    // `lines` counts the lines the row shows, not those in the text: three lines of text count as
    // two.
    struct Case {
        const char* name;
        QString text;
        qsizetype lines;
    };
    const QList<Case> cases = {
        {"one line", "Short.", 1},
        {"three lines, two shown", "First line.\nSecond line.\nThird line.", 2},
    };
    for (const double scale : {1.0, 1.5}) {
        // Comes before open(), so that the view is built with the scaled font, and lasts for one
        // pass of the loop.
        const test::ScaledFont font(scale);
        QList<QUuid> ids;
        for (const Case& c : cases)
            ids << h.dictate(HistoryEntry{{}, c.text, {}, "Notes"}).id;
        DictationsView& dictations = open();
        QListView* list = dictations.list();
        // Measured from the list's own font, so the allowance for spare room grows with the scale.
        const int lineSpacing = QFontMetrics(list->font()).lineSpacing();
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const std::string name = std::string(cases[i].name) + " at " + std::to_string(scale);
            const QModelIndex row = dictations.shownIndex(ids[i]);
            const QRect place = list->visualRect(row);
            const qsizetype lines = dictations.delegate()->shownLines(row, place, list->font()).size();
            EXPECT_EQ(lines, cases[i].lines) << name;
            const QRect facts = dictations.delegate()->factsRect(row, place, list->font());
            EXPECT_LE(facts.bottom(), place.bottom()) << name << ": the facts are cut";
            // What the row holds beside its lines and its facts: margins, less than a blank line.
            const int spare = place.height() - int(lines) * lineSpacing - facts.height();
            EXPECT_LT(spare, lineSpacing)
                << name << ": " << spare << " px beside the text, a line is " << lineSpacing;
        }
        test::saveScreenshot(dictations, QStringLiteral("dictations-rows-fit-text-%1x").arg(scale));
        // The next pass needs a view built under the other font and a history without these
        // entries. Dropping the view first also means that it is gone before the scaled font is.
        view.reset();
        h.history.clear();
    }
}

// Uses the same five facts as the long-fact test with an ordinary application name, so the
// shortage of room comes from the font alone.
TEST_F(DictationsViewTest, AtALargerFontEveryFactShownKeepsItsLabel) {
    const test::ScaledFont larger(1.5);
    const HistoryEntry entry = h.dictate(
        HistoryEntry{{}, "t", {}, "Text Editor", {}, {}, "groq/whisper-large-v3-turbo", "basic", "formal"});
    DictationsView& dictations = open();
    QListView* list = dictations.list();
    const QModelIndex row = dictations.shownIndex(entry.id);
    const QStringList shown = dictations.delegate()->shownFactTexts(row, list->visualRect(row), list->font());
    const QList<DictationDelegate::Fact> all = dictations.delegate()->shownFacts(row);
    // Runs over the facts shown, which may be fewer than all of them: when room is short, whole
    // facts may be left out at the end, but those that stay need at least three characters beside
    // the ellipsis. "Bas…" passes, "Ba…" does not.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QString label = shown[i].endsWith(u'…') ? shown[i].chopped(1) : shown[i];
        EXPECT_GE(label.size(), 3) << all[i].symbol.toStdString() << ": \"" << shown[i].toStdString() << "\"";
    }
    ASSERT_GE(shown.size(), 4) << shown.join('|').toStdString();
    EXPECT_EQ(shown[0], all[0].text) << "the date keeps its time";
    // Index 3 is the cleanup, after date, application and model. chopped(0) leaves an uncut text
    // as it is, so one check covers both forms.
    EXPECT_TRUE(all[3].text.startsWith(shown[3].chopped(shown[3].endsWith(u'…') ? 1 : 0)))
        << "the cleanup fact keeps its label: " << shown[3].toStdString();
    test::saveScreenshot(dictations, "dictations-larger-font");
}

TEST_F(DictationsViewTest, TheFactLineSaysWhereTheTextWent) {
    struct Case {
        const char* name;
        HistoryEntry entry;
        QStringList facts; // after the date
    };
    // The entries are filled by position: id, text, date, application, raw transcript, device,
    // model, cleanup, tone, and last whether the paste was unconfirmed. Inserting or reordering a
    // field of HistoryEntry would silently shift these values where the types still fit. An
    // application comes before a device, "Linux" counts as this computer and names no place, and
    // the tone is matched with its case, so "Casual" gives no fact while "casual" does.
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
        {"pasted without a confirmation",
         {{}, "t", {}, "XTerm", {}, {}, {}, {}, {}, true},
         {"arrow.right.circle: XTerm (unconfirmed)"}},
    };
    for (const Case& c : cases) {
        // A copy, because the cases are constant; they leave out the id and the date, which are
        // filled in here.
        HistoryEntry entry = c.entry;
        entry.id = QUuid::createUuid();
        entry.date = QDateTime(QDate(2025, 3, 2), QTime(9, 5), Qt::UTC);
        // facts() is static and takes only the entry, so this test needs no view and no history.
        const QStringList facts = factLines(DictationDelegate::facts(entry));
        // The expected date comes from the same function the view's facts should agree with, so
        // the test holds in any locale and time zone. value(0) gives an empty string for an empty
        // list, which fails the check instead of stopping the program.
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
    // The original transcript is offered only when it differs from the text, and the comparison is
    // exact: a change of case alone is enough. The two audio items come and go together.
    const Case cases[] = {
        {"no raw, no audio", std::nullopt, false, {"Copy", "Delete"}},
        {"raw equal to the text", "Hello there", false, {"Copy", "Delete"}},
        {"raw differing only in case", "hello there", false, {"Copy", "Copy Original Transcript", "Delete"}},
        {"kept audio", std::nullopt, true, {"Copy", "Play Audio", "Show Audio in File Manager", "Delete"}},
    };
    QList<QUuid> ids;
    for (const Case& c : cases) {
        const HistoryEntry entry = h.dictate(HistoryEntry{{}, "Hello there", {}, {}, c.raw});
        if (c.audio) h.keepAudio(entry.id);
        ids << entry.id;
    }
    open();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const Case& c = cases[i];
        // The caller owns the menu that makeContextMenu returns, so each one is deleted at the end
        // of its pass.
        std::unique_ptr<QMenu> menu(view->makeContextMenu(view->shownIndex(ids[i])));
        EXPECT_EQ(test::menuText(*menu), c.items) << c.name;
        // The row's play button and the menu's audio items must agree on whether audio is kept.
        EXPECT_EQ(playTitle(ids[i]).has_value(), c.audio) << c.name;
    }
}

TEST_F(DictationsViewTest, MenuItemsCopyRevealAndDelete) {
    const HistoryEntry older = h.dictate("older");
    const HistoryEntry entry = h.dictate(HistoryEntry{{}, "Final text", {}, {}, "final text uh"});
    const QString audio = h.keepAudio(entry.id);
    DictationsView& dictations = open();
    ASSERT_TRUE(dictations.shownIndex(entry.id).isValid());

    // One menu serves the whole test. Its actions stay bound to this entry, also after the click
    // on the other row below, so "Delete" at the end still removes this one.
    std::unique_ptr<QMenu> menu(dictations.makeContextMenu(dictations.shownIndex(entry.id)));
    test::findAction(*menu, "Copy Original Transcript")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "final text uh");
    test::findAction(*menu, "Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Final text");
    test::findAction(*menu, "Show Audio in File Manager")->trigger();
    EXPECT_EQ(h.opener.revealed, QStringList{audio});
    EXPECT_TRUE(h.opener.opened.isEmpty());
    // Cleared first, so that the text found after the click can only have been put there by it.
    QApplication::clipboard()->clear();
    click(older.id, &DictationDelegate::copyRect);
    EXPECT_EQ(QApplication::clipboard()->text(), "older");
    EXPECT_EQ(h.player.playingID(), std::nullopt);

    test::findAction(*menu, "Delete")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(h.history.entries().size(), 1);
    EXPECT_EQ(h.history.entries().first().id, older.id);
    EXPECT_EQ(shownTexts(), QStringList{"older"});
    // Deleting an entry takes its audio file along; otherwise recordings would remain on disk with
    // no row to reach them.
    EXPECT_FALSE(QFile::exists(audio));
}

// Every row action without the mouse: Tab reaches the list, the arrows a row, the menu key or
// Shift+F10 its menu, Delete deletes it as the menu's "Delete" does.
TEST_F(DictationsViewTest, TheKeyboardReachesEveryRowAction) {
    const HistoryEntry older = h.dictate("older");
    const HistoryEntry entry =
        h.dictate(HistoryEntry{{}, "Final text", {}, QString("Mail"), QString("final text uh")});
    const QString audio = h.keepAudio(entry.id);
    DictationsView& dictations = open();
    // Key handling and focus depend on the window being active, which showing it does not
    // guarantee.
    QApplication::setActiveWindow(&dictations);
    dictations.searchField()->setFocus();
    // The window's focus, which it keeps while a menu or another window is in front.
    const auto focused = [&] { return dictations.focusWidget(); };

    // Clear All acts at once, so it is never the stop right after the search.
    test::pressKey(dictations, QKeyCombination(Qt::Key_Tab));
    ASSERT_EQ(focused(), dictations.list()) << "Tab: search, then the list";
    // Gaining the focus by Tab also makes the first row current. Without a current row the menu
    // key and Delete would have nothing to act on.
    EXPECT_EQ(dictations.list()->currentIndex(), dictations.shownIndex(entry.id)) << "on its first row";

    // A screen reader hears the text and the line of facts.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(dictations.list());
    ASSERT_NE(list, nullptr);
    // The list's accessible children stand for its rows, so child 0 is the newest dictation. Its
    // name carries the text, its description the facts joined by commas, without their symbols.
    QAccessibleInterface* firstRow = list->child(0);
    ASSERT_NE(firstRow, nullptr);
    EXPECT_EQ(firstRow->text(QAccessible::Name), "Final text");
    EXPECT_EQ(firstRow->text(QAccessible::Description), abbreviatedDateTime(entry.date) + ", Mail");

    for (const auto& [name, key] : test::menuKeys) {
        test::pressKey(dictations, key);
        QMenu* menu = test::openMenu();
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_EQ(test::menuText(*menu), (QStringList{"Copy", "Copy Original Transcript", "Play Audio",
                                                      "Show Audio in File Manager", "Delete"}))
            << name;
        // A menu that opens directly below the row has its corner one pixel under the row's last
        // line, so the point one pixel higher is the one that must lie in the row.
        EXPECT_TRUE(dictations.list()
                        ->visualRect(dictations.list()->currentIndex())
                        .contains(dictations.list()->viewport()->mapFromGlobal(menu->pos() - QPoint(0, 1))))
            << name << ": the menu opens at the row";
        // The menu has to be gone before the next key is sent, or that key could reach it instead
        // of the list and openMenu() could find the old one.
        menu->close();
        QApplication::processEvents();
    }
    test::pressKey(dictations, QKeyCombination(Qt::Key_Menu));
    QMenu* menu = test::openMenu();
    ASSERT_NE(menu, nullptr);
    // trigger() runs the action without closing the menu, which is why a second action can follow
    // on the same menu and why it is closed by hand.
    test::findAction(*menu, "Copy Original Transcript")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "final text uh");
    test::findAction(*menu, "Show Audio in File Manager")->trigger();
    EXPECT_EQ(h.opener.revealed, QStringList{audio});
    menu->close();
    QApplication::processEvents();

    // Delete, with no question asked, as the menu's "Delete"; the list keeps the keyboard.
    test::pressKey(dictations, QKeyCombination(Qt::Key_Delete));
    QApplication::processEvents();
    EXPECT_EQ(shownTexts(), QStringList{"older"});
    EXPECT_EQ(focused(), dictations.list());
    // The remaining row becomes current after the deletion, so the second Delete below works
    // without an arrow key in between.
    EXPECT_EQ(dictations.list()->currentIndex(), dictations.shownIndex(older.id));
    test::pressKey(dictations, QKeyCombination(Qt::Key_Delete));
    QApplication::processEvents();
    EXPECT_TRUE(h.history.entries().isEmpty());
}

TEST_F(DictationsViewTest, OneRowPlaysAtATime) {
    const HistoryEntry a = h.dictate("first");
    const HistoryEntry b = h.dictate("second");
    h.keepAudio(a.id);
    h.keepAudio(b.id);
    // Has no audio, so that the last click can check that the place of the play button does
    // nothing there.
    const HistoryEntry none = h.dictate("no audio");
    DictationsView& dictations = open();
    EXPECT_EQ(playTitle(none.id), std::nullopt);
    EXPECT_EQ(playTitle(a.id), "Play the recorded audio");

    click(a.id, &DictationDelegate::playRect);
    EXPECT_EQ(h.player.playingID(), a.id);
    EXPECT_EQ(playTitle(a.id), "Stop");
    EXPECT_EQ(playTitle(b.id), "Play the recorded audio");
    // Both menus are built while the first dictation plays: only its own offers to stop, the other
    // still offers to play.
    std::unique_ptr<QMenu> menuA(dictations.makeContextMenu(dictations.shownIndex(a.id)));
    std::unique_ptr<QMenu> menuB(dictations.makeContextMenu(dictations.shownIndex(b.id)));
    EXPECT_NE(test::findAction(*menuA, "Stop Audio"), nullptr);
    EXPECT_NE(test::findAction(*menuB, "Play Audio"), nullptr);
    test::saveScreenshot(dictations, "dictations-playing");

    // Clicking play on another row switches over directly, with no stop in between.
    click(b.id, &DictationDelegate::playRect);
    EXPECT_EQ(h.player.playingID(), b.id);
    // Counts what the output is really sounding. The player's id alone would also change if the
    // first recording went on underneath.
    EXPECT_EQ(h.output.soundingCount(), 1);
    EXPECT_EQ(playTitle(a.id), "Play the recorded audio");
    click(b.id, &DictationDelegate::copyRect);
    EXPECT_EQ(h.player.playingID(), b.id) << "the copy button plays nothing";
    // The same button on the playing row stops it, so playRect is a toggle for the row that plays
    // and a switch for the others.
    click(b.id, &DictationDelegate::playRect);
    EXPECT_EQ(h.player.playingID(), std::nullopt);
    click(none.id, &DictationDelegate::playRect);
    EXPECT_EQ(h.player.playingID(), std::nullopt) << "no button where no audio is kept";
}

TEST_F(DictationsViewTest, RevealSelectsTheDictationAndScrollsItToTheTop) {
    QList<HistoryEntry> entries;
    // Forty rows are far more than 420 pixels can hold, so the revealed row starts out of sight
    // and has rows after it to fill the view below.
    for (int i = 0; i < 40; ++i)
        entries << h.dictate(QStringLiteral("dictation number %1").arg(i));
    DictationsView& dictations = open();
    dictations.searchField()->setText("dictation");

    // With 40 entries listed newest first, index 15 is row 40 - 1 - 15 = 24.
    const QUuid far = entries[15].id; // far down, newest first
    h.model.setRevealID(far);
    QApplication::processEvents();
    // The view clears the request once it has carried it out, so the same id can be asked for
    // again later.
    EXPECT_EQ(h.model.revealID(), std::nullopt);
    EXPECT_EQ(dictations.selection(), far);
    const QModelIndex current = dictations.list()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.data(HistoryListModel::idRole).toUuid(), far);
    EXPECT_TRUE(dictations.list()->selectionModel()->isSelected(current));
    // Exactly 0 means the row sits flush with the top edge; scrolling just far enough to make it
    // visible would leave it at the bottom.
    EXPECT_EQ(dictations.list()->visualRect(current).top(), 0);
    EXPECT_EQ(dictations.searchField()->text(), "dictation");
    test::saveScreenshot(dictations, "dictations-revealed");
}

TEST_F(DictationsViewTest, ARevealWaitsWhileThePlaceholderIsShown) {
    const HistoryEntry entry = h.dictate("the one");
    DictationsView& dictations = open();
    dictations.searchField()->setText("nothing matches this");
    h.model.setRevealID(entry.id);
    QApplication::processEvents();
    // Events were processed and the request is still there: while no row is listed the view must
    // neither drop it nor take it as done.
    EXPECT_EQ(h.model.revealID(), entry.id);

    // Clearing the search brings the rows back, and the waiting request is carried out at once,
    // with no event processing before the checks.
    dictations.searchField()->clear();
    EXPECT_EQ(h.model.revealID(), std::nullopt);
    EXPECT_EQ(dictations.selection(), entry.id);

    // An id that is not listed is still taken as the selection, and the request is done.
    const QUuid unknown = QUuid::createUuid();
    // Were such a request left waiting, an entry that has been deleted in the meantime would keep
    // it pending for good.
    h.model.setRevealID(unknown);
    EXPECT_EQ(h.model.revealID(), std::nullopt);
    EXPECT_EQ(dictations.selection(), unknown);
}

TEST_F(DictationsViewTest, ARevealMadeBeforeTheSectionWasShownIsCarriedOutWhenItIs) {
    const HistoryEntry entry = h.dictate("the one");
    h.model.setRevealID(entry.id);
    // The request was set before any view existed, so no change signal can reach this one: it has
    // to read the model's present value while it opens.
    DictationsView& dictations = open();
    EXPECT_EQ(h.model.revealID(), std::nullopt);
    EXPECT_EQ(dictations.selection(), entry.id);
}

// A list long enough to scroll, on screen, while entries come and go every way they can: a new
// dictation, a deletion, and another computer's entries pulled from the cloud. The list gains and loses
// its scroll bar on the way, which lays the rows out again while they change.
TEST_F(DictationsViewTest, ALongListOnScreenSurvivesEntriesAddedDeletedAndPulled) {
    // The order of these declarations matters: they are destroyed in reverse, so the view goes
    // before its history, the histories before their stores, and the stores before the cloud they
    // share.
    test::FakeCloud cloud;
    test::FakeCloudStore here(cloud), elsewhere(cloud);
    HistoryStore history(h.folder.file("synced"), h.defaults, &here, h.clock);
    HistoryStore peer(h.folder.file("peer"), h.defaults, &elsewhere, h.clock);
    DictationsView dictations(history, h.model, h.player, h.opener);
    dictations.resize(700, 420);
    dictations.show();
    QApplication::processEvents();

    const auto dictation = [&](const QString& text) {
        // The clock moves before each entry, so no two have the same date and newest first is a
        // definite order.
        h.clock.advance(1);
        return HistoryEntry{QUuid::createUuid(), text, h.clock.now()};
    };
    QList<QUuid> added;
    for (int i = 0; i < 30; ++i) {
        const HistoryEntry entry = dictation(QStringLiteral("dictation %1 with a few words to wrap").arg(i));
        added << entry.id;
        ASSERT_TRUE(history.add(entry));
        // Processed in every pass, not once at the end, so that the list lays out its rows between
        // the changes. One batch would skip the states in which the scroll bar appears or goes.
        QApplication::processEvents();
    }
    EXPECT_EQ(dictations.shown()->rowCount(), 30);
    EXPECT_TRUE(dictations.list()->verticalScrollBar()->isVisible()) << "the list must scroll";

    for (int i = 0; i < 25; ++i) {
        // The last one added is the newest, so each pass removes the top row: 30 - 25 leaves 5.
        history.remove({added.takeLast()});
        QApplication::processEvents();
    }
    EXPECT_EQ(dictations.shown()->rowCount(), 5);

    for (int i = 0; i < 30; ++i)
        peer.add(dictation(QStringLiteral("from the other computer %1").arg(i)));
    // The other computer's 30 entries reach this history only through the shared cloud, and
    // settle() lets the pending exchange run. With the 5 left here that makes 35.
    cloud.settle();
    QApplication::processEvents();
    EXPECT_EQ(history.entries().size(), 35);
    EXPECT_EQ(dictations.shown()->rowCount(), 35);
    test::saveScreenshot(dictations, "dictations-long-list");
}

// A long history is listed a page at a time: scrolling to the end lists the next page, a search looks
// through every entry, and an old entry revealed is listed and selected.
TEST_F(DictationsViewTest, ALongHistoryIsListedAPageAtATimeYetSearchedAndRevealedWhole) {
    // Two full pages and 50 more, so that after one fetch the oldest entries are still unlisted.
    const int count = int(HistoryListModel::pageRows) * 2 + 50;
    QList<QByteArray> encoded;
    QList<QUuid> ids;
    for (int i = 0; i < count; ++i) {
        // Each entry is a minute older than the one before, so an entry's index in `ids` is also
        // its row in the list.
        const HistoryEntry entry{QUuid::createUuid(), QStringLiteral("dictation %1").arg(i),
                                 h.clock.now().addSecs(-60 * i)};
        ids << entry.id;
        encoded << entry.encoded();
    }
    // The file is written before the store is constructed, as that is when the store has to find
    // it. This spares hundreds of single additions.
    ASSERT_TRUE(AtomicFile::write(h.folder.file("paged/history.json"), joinJsonArray(encoded)));
    HistoryStore history(h.folder.file("paged"), h.defaults, nullptr, h.clock);
    DictationsView dictations(history, h.model, h.player, h.opener);
    dictations.resize(700, 420);
    dictations.show();
    QApplication::processEvents();
    QListView& list = *dictations.list();
    EXPECT_EQ(dictations.shown()->rowCount(), HistoryListModel::pageRows);

    // Reaching the end of the scroll range makes the view ask its model for more rows. Exactly one
    // more page is expected, not the whole rest.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(dictations.shown()->rowCount(), 2 * HistoryListModel::pageRows) << "scrolled to the end";
    const QModelIndex top = list.indexAt(QPoint(0, 0));
    EXPECT_EQ(top.data(HistoryListModel::idRole).toUuid(), ids[top.row()])
        << "the rows are the newest, in order";

    // The last entry is still beyond the two pages listed, so the reveal has to fetch up to it
    // before it can select it.
    h.model.setRevealID(ids.last());
    EXPECT_EQ(dictations.selection(), ids.last());
    EXPECT_EQ(list.currentIndex().data(HistoryListModel::idRole).toUuid(), ids.last());

    // A fresh list holds one page again: the search must reach beyond it.
    DictationsView searched(history, h.model, h.player, h.opener);
    searched.resize(700, 420);
    searched.show();
    QApplication::processEvents();
    ASSERT_EQ(searched.shown()->rowCount(), HistoryListModel::pageRows);
    // The number is one of the highest used, so no other text contains it: a longer number
    // beginning with the same digits would exceed the count. One row is therefore the exact
    // answer.
    searched.searchField()->setText(QStringLiteral("dictation %1").arg(count - 2));
    QApplication::processEvents();
    ASSERT_EQ(searched.shown()->rowCount(), 1) << "the oldest entries are searched too";
    EXPECT_EQ(searched.shown()->index(0, 0).data(HistoryListModel::idRole).toUuid(), ids[count - 2]);
}

// A long history with the list scrolled to its middle and a dictation selected: dictations that come
// and go, above and below what is in sight, leave the selection and the rows in sight where they were.
// At the top of the list a new dictation shows at the top.
TEST_F(DictationsViewTest, AListOf5000KeepsSelectionAndScrollPositionWhenEntriesComeAndGo) {
    const QString library = h.folder.file("long");
    QList<QByteArray> encoded;
    QList<QUuid> ids;
    for (int i = 0; i < 5000; ++i) {
        const HistoryEntry entry{QUuid::createUuid(), QStringLiteral("dictation %1").arg(i),
                                 h.clock.now().addSecs(-60 * i)};
        ids << entry.id;
        encoded << entry.encoded();
    }
    // As in the paged test, the file has to exist before the store opens; the assertion on 5000
    // entries shows that it was read.
    ASSERT_TRUE(AtomicFile::write(library + "/history.json", joinJsonArray(encoded)));
    HistoryStore history(library, h.defaults, nullptr, h.clock);
    ASSERT_EQ(history.entries().size(), 5000);
    DictationsView dictations(history, h.model, h.player, h.opener);
    dictations.resize(700, 420);
    dictations.show();
    QApplication::processEvents();
    QListView& list = *dictations.list();
    // Scrolled down through the whole list, as a user reaching its old entries does.
    while (dictations.shown()->canFetchMore({}))
        dictations.shown()->fetchMore({});

    // Ten rows below the one scrolled to the top, so selection and scroll position are told apart:
    // a view that kept its place by the selected row alone would be checked against a different
    // row.
    const QUuid selected = ids[2510];
    list.setCurrentIndex(dictations.shownIndex(selected));
    list.scrollTo(dictations.shownIndex(ids[2500]), QAbstractItemView::PositionAtTop);
    // Leaves the top row partly above the edge. A view that restored only which row is on top, and
    // not how far it was cut, would put it back at 0 and fail the checks on topY.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() + 7); // part of a row
    QApplication::processEvents();
    const QModelIndex top = list.indexAt(QPoint(0, 0));
    ASSERT_EQ(top.data(HistoryListModel::idRole).toUuid(), ids[2500]);
    const int topY = list.visualRect(top).top();
    ASSERT_LT(topY, 0);

    const auto newDictation = [&](const QString& text) {
        h.clock.advance(1);
        return HistoryEntry{QUuid::createUuid(), text, h.clock.now()};
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        int count;
    };
    // The cases build on each other and run in this order, so `count` is a running total: 5000 + 1
    // = 5001, then 5000, 4999 and 4998. Each change is a function so that it happens only in its
    // own pass.
    const Case cases[] = {
        {"a new dictation", [&] { history.add(newDictation("new")); }, 5001},
        {"a deletion above", [&] { history.remove({ids[10]}); }, 5000},
        {"a deletion below", [&] { history.remove({ids[4000]}); }, 4999},
        {"a deletion in sight", [&] { history.remove({ids[2505]}); }, 4998},
    };
    for (const Case& c : cases) {
        c.change();
        QApplication::processEvents();
        EXPECT_EQ(dictations.shown()->rowCount(), c.count) << c.name;
        EXPECT_EQ(list.currentIndex().data(HistoryListModel::idRole).toUuid(), selected) << c.name;
        // Exactly one index, so the moved rows have neither lost the selection nor left a second
        // row selected.
        EXPECT_EQ(list.selectionModel()->selectedIndexes().size(), 1) << c.name;
        EXPECT_EQ(dictations.selection(), selected) << c.name;
        // Compared by id, because the row number does change: the top entry is at row 2500, at
        // 2501 after the addition, and at 2500 again after the deletion above it.
        const QModelIndex nowTop = list.indexAt(QPoint(0, 0));
        EXPECT_EQ(nowTop.data(HistoryListModel::idRole).toUuid(), ids[2500]) << c.name;
        EXPECT_EQ(list.visualRect(nowTop).top(), topY) << c.name;
    }

    // Hidden, the list only follows the rows; shown again, it is where it was.
    dictations.hide();
    // Two additions and one deletion, all above the rows in sight, shift them by one row in total
    // while no layout is visible.
    history.add(newDictation("while hidden"));
    history.remove({ids[20]});
    history.add(newDictation("while hidden too"));
    QApplication::processEvents();
    dictations.show();
    QApplication::processEvents();
    const QModelIndex shownTop = list.indexAt(QPoint(0, 0));
    EXPECT_EQ(shownTop.data(HistoryListModel::idRole).toUuid(), ids[2500]);
    EXPECT_EQ(list.visualRect(shownTop).top(), topY);
    EXPECT_EQ(list.currentIndex().data(HistoryListModel::idRole).toUuid(), selected);

    // At the very top the rule turns around: holding the old first row in place would push each
    // new dictation out of sight above it. The scroll value stays 0 and the new row shows, while
    // the selection stays on its old entry.
    list.verticalScrollBar()->setValue(0);
    const HistoryEntry newest = newDictation("the newest");
    history.add(newest);
    QApplication::processEvents();
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list.indexAt(QPoint(0, 0)).data(HistoryListModel::idRole).toUuid(), newest.id);
    EXPECT_EQ(list.currentIndex().data(HistoryListModel::idRole).toUuid(), selected);
}

} // namespace
} // namespace lark
