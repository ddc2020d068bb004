/*
 * Exercises the pill's card through its own buttons and reads the effects back from the
 * application state, the clipboard, the recorded window calls and the start counters. The fixture
 * builds the state with a harness whose clock, keychain and window calls a test can set or
 * inspect, then opens the card on it. The tests cover focus, copying, the order of closing and
 * starting, tone selection, and the choice between the onboarding and settings windows.
 */
#include "app/pill/PillCardView.h"

#include "app/controller/AppSettings.h"
#include "app/controller/AppState.h"
#include "kit/models/STTCatalog.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

class PillCardViewTest : public ::testing::Test {
protected:
    // make() comes first because state() dereferences what it builds. The card is marked as
    // expanded last, so each test begins with it open and a later false from pillExpanded() means
    // that something closed it.
    PillCardViewTest() {
        harness.make();
        PillActions actions;
        actions.startHandsFree = [this] {
            // The card is closed before the dictation starts.
            startsWhileOpen += state().pillExpanded() ? 1 : 0;
            ++starts;
        };
        card = std::make_unique<PillCardView>(state(), actions, harness.windows);
        state().setPillExpanded(true);
    }
    // The card goes before the harness that owns the state it was given. Reverse destruction of
    // the members below gives the same order.
    ~PillCardViewTest() override { card.reset(); }

    AppState& state() { return *harness.state; }

    void addDictation(const QString& text) {
        state().history().add({QUuid::createUuid(), text, harness.clock.now()});
    }

    // The key goes under the account of the selected model's provider, since a key for another
    // provider would not count. An id the catalog doesn't know falls back on the default model.
    void storeSpeechKey() {
        const STTModel model =
            STTCatalog::model(state().selectedModelID()).value_or(STTCatalog::defaultModel());
        harness.keychain.set(QStringLiteral("gsk-test"), keychainAccount(model.provider));
    }

    test::AppStateHarness harness;
    std::unique_ptr<PillCardView> card;
    int starts = 0;
    // Counts the starts made while the card was still open. One start with 0 here shows that
    // closing came first.
    int startsWhileOpen = 0;
};

TEST_F(PillCardViewTest, ShowsItsControlsWhichNeverTakeTheFocus) {
    const QList<QLabel*> labels = card->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Wordlark"));
    EXPECT_TRUE(labels[0]->font().bold());
    EXPECT_EQ(card->dictateButton().text(), QStringLiteral("Dictate (hands-free)"));
    EXPECT_EQ(card->copyButton().text(), QStringLiteral("Copy last dictation"));
    EXPECT_EQ(card->toneButton(Tone::formal).text(), QStringLiteral("Formal"));
    EXPECT_EQ(card->toneButton(Tone::casual).text(), QStringLiteral("Casual"));
    EXPECT_EQ(card->toneButton(Tone::illiterate).text(), QStringLiteral("Illiterate"));
    EXPECT_EQ(card->settingsButton().text(), QStringLiteral("Settings…"));
    // The search takes in the whole widget tree, so buttons without an accessor used above are
    // checked too.
    for (const QAbstractButton* button : card->findChildren<QAbstractButton*>())
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->text().toStdString();
    EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);
    // The policies above only concern focus inside the window; the flag and the attribute keep the
    // window itself from being focused or activated when it is shown.
    EXPECT_TRUE(card->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(card->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(PillCardViewTest, CopyingWaitsForADictation) {
    EXPECT_FALSE(card->copyButton().isEnabled());
    // Called directly because click() does nothing on a disabled button. With an empty history the
    // call must return without announcing a copy.
    card->copyLastDictation();
    EXPECT_EQ(state().statusMessage(), std::nullopt);
    addDictation(QStringLiteral("first"));
    EXPECT_TRUE(card->copyButton().isEnabled());
}

TEST_F(PillCardViewTest, CopiesTheNewestDictationAsPlainTextOnly) {
    // Known content is put in first, so a copy that did nothing would fail the comparison below.
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    addDictation(QStringLiteral("older"));
    harness.clock.advance(60);
    // Tags, an ampersand and a line break show that the text is neither interpreted nor escaped on
    // its way to the clipboard.
    addDictation(QStringLiteral("<b>Newest</b> & line\nbreak"));
    card->copyButton().click();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), QStringLiteral("<b>Newest</b> & line\nbreak"));
    EXPECT_FALSE(copied->hasHtml());
    EXPECT_EQ(state().statusMessage(), std::optional<QString>(QStringLiteral("Copied")));
    EXPECT_TRUE(state().pillExpanded());
}

TEST_F(PillCardViewTest, DictateClosesTheCardThenStartsHandsFree) {
    card->dictateButton().click();
    EXPECT_FALSE(state().pillExpanded());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(startsWhileOpen, 0);
}

TEST_F(PillCardViewTest, CloseClosesTheCard) {
    card->closeButton().click();
    EXPECT_FALSE(state().pillExpanded());
    EXPECT_EQ(starts, 0);
}

TEST_F(PillCardViewTest, TheToneFollowsTheStateAndOnlyAClickSetsIt) {
    // Showing the stored tone writes nothing.
    EXPECT_EQ(harness.defaults.string(AppSettings::toneKey), std::nullopt);
    // Formal is checked though no tone is stored, so it is the default and checking its button
    // must not count as a choice.
    EXPECT_TRUE(card->toneButton(Tone::formal).isChecked());

    card->toneButton(Tone::casual).click();
    EXPECT_EQ(state().tone(), Tone::casual);
    EXPECT_EQ(harness.defaults.string(AppSettings::toneKey),
              std::optional<QString>(QStringLiteral("casual")));
    EXPECT_TRUE(card->toneButton(Tone::casual).isChecked());
    EXPECT_FALSE(card->toneButton(Tone::formal).isChecked());
    EXPECT_TRUE(state().pillExpanded());

    // Set on the state, not by a click: the buttons must follow, and the one checked before must
    // be released.
    state().setTone(Tone::illiterate);
    EXPECT_TRUE(card->toneButton(Tone::illiterate).isChecked());
    EXPECT_FALSE(card->toneButton(Tone::casual).isChecked());
}

TEST_F(PillCardViewTest, SettingsOpenOnboardingUntilTheSpeechModelHasAKey) {
    struct Case {
        const char* name;
        bool key;
        bool keyringUnavailable;
        QString window;
    };
    // The order matters, because a stored key stays for the later rows: "no key" has to run first.
    // The second row has a key that cannot be read, which counts as having none.
    const Case cases[] = {
        {"no key", false, false, QStringLiteral("onboarding")},
        {"locked keyring", true, true, QStringLiteral("onboarding")},
        {"key stored", true, false, QStringLiteral("settings")},
    };
    for (const Case& c : cases) {
        if (c.key) storeSpeechKey();
        harness.secrets.unavailable = c.keyringUnavailable;
        harness.windows.calls.clear();
        // The previous round closed the card, so it is opened again before the click.
        state().setPillExpanded(true);
        card->settingsButton().click();
        EXPECT_FALSE(state().pillExpanded()) << c.name;
        // The card closes during the click, but the window may be opened later from the event
        // loop, hence the wait of up to 5 seconds.
        ASSERT_TRUE(test::runEventLoopUntil([&] { return !harness.windows.calls.isEmpty(); }, 5s)) << c.name;
        EXPECT_EQ(harness.windows.calls, QStringList{c.window}) << c.name;
    }
}

TEST_F(PillCardViewTest, Screenshot) {
    addDictation(QStringLiteral("Hello"));
    state().setTone(Tone::casual);
    // The same size the controller gives the card, so the fit is checked at the real dimensions.
    card->resize(260, 150);
    EXPECT_TRUE(test::saveScreenshot(*card, QStringLiteral("pill-card")));
    // Every control fits the card.
    for (const QWidget* child : card->findChildren<QWidget*>())
        EXPECT_TRUE(card->rect().contains(child->geometry())) << child->metaObject()->className();
}

} // namespace
} // namespace lark
