#include "app/windows/ModelStep.h"

#include "tests/support/CatalogFixture.h"
#include "tests/support/OnboardingHarness.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

// Three Groq models at two prices and one model of each other provider.
const QByteArray catalog = R"({"schema": 1, "updated": "2025-06-01",
  "transcription": {"default": "groq/turbo", "models": [
    {"provider": "groq", "id": "turbo", "name": "Turbo", "pricePerHour": 0.04},
    {"provider": "groq", "id": "large", "name": "Large", "pricePerHour": 0.111},
    {"provider": "openai", "id": "mini", "name": "Mini", "pricePerHour": 0.18},
    {"provider": "groq", "id": "old", "name": "Old", "pricePerHour": 0.5, "status": "retired", "successor": "groq/turbo"},
    {"provider": "groq", "id": "english", "name": "English", "pricePerHour": 0.04},
    {"provider": "elevenlabs", "id": "scribe", "name": "Scribe", "pricePerHour": 0.4},
    {"provider": "deepgram", "id": "nova", "name": "Nova", "pricePerHour": 0.258}]},
  "cleanup": {"default": "groq/small", "models": [{"provider": "groq", "id": "small", "name": "Small"}]}})";

QStringList rowNames(ModelStep& step) {
    QStringList names;
    for (ProviderRow* row : step.rows())
        names << displayName(row->provider()) + (row->chosen() ? "*" : "");
    return names;
}

QStringList pickerItems(ModelStep& step) {
    QStringList items;
    for (int i = 0; i < step.modelPicker()->count(); ++i)
        items << step.modelPicker()->itemText(i);
    return items;
}

ProviderRow* rowOf(ModelStep& step, STTProvider provider) {
    for (ProviderRow* row : step.rows())
        if (row->provider() == provider) return row;
    return nullptr;
}

// Return pressed in the key field, passed on to the window as the field leaves it.
void returnInKeyField(ModelStep& step) {
    step.window()->activateWindow();
    step.keyField()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(step.keyField(), &press);
}

class ModelStepTest : public ::testing::Test {
protected:
    test::ScopedCatalog scoped{catalog};
    test::OnboardingHarness harness;
};

TEST_F(ModelStepTest, ProvidersModelsAndPrices) {
    harness.state().setSelectedModelID("groq/turbo");
    ModelStep& step = harness.showModelStep();
    EXPECT_EQ(rowNames(step), (QStringList{"Groq*", "ElevenLabs", "Deepgram", "OpenAI"}));
    EXPECT_EQ(rowOf(step, STTProvider::groq)->priceLabel()->text(), QString::fromUtf8("$0.04\u20130.11/hr"));
    EXPECT_EQ(rowOf(step, STTProvider::elevenlabs)->priceLabel()->text(), "$0.40/hr");
    EXPECT_EQ(ModelStep::priceRange(STTProvider::openai), "$0.18/hr");

    EXPECT_TRUE(step.modelPicker()->isVisibleTo(&step)) << "Groq offers several models";
    EXPECT_EQ(step.pickerLabel()->text(), "Groq model");
    EXPECT_EQ(pickerItems(step),
              (QStringList{"Turbo  ($0.04/hr)", "Large  ($0.11/hr)", "English  ($0.04/hr)"}));
    EXPECT_EQ(step.keyHeading()->text(), "Get your Groq API key");
    EXPECT_EQ(step.keyPageButton()->text(), "Open console.groq.com");
    EXPECT_EQ(step.keyField()->placeholderText(), keyHint(STTProvider::groq));
    EXPECT_EQ(step.keyField()->echoMode(), QLineEdit::Password);
    test::saveScreenshot(*step.window(), QStringLiteral("onboarding-3-model"));

    // The picker within the provider, then the provider's row: back to its first model.
    step.modelPicker()->setCurrentIndex(1);
    emit step.modelPicker()->activated(1);
    EXPECT_EQ(harness.state().selectedModelID(), "groq/large");
    EXPECT_EQ(harness.app.defaults.string("lark.model"), std::optional<QString>("groq/large"));
    rowOf(step, STTProvider::groq)->click();
    EXPECT_EQ(harness.state().selectedModelID(), "groq/turbo");

    rowOf(step, STTProvider::elevenlabs)->click();
    EXPECT_EQ(harness.state().selectedModelID(), "elevenlabs/scribe");
    EXPECT_EQ(rowNames(step), (QStringList{"Groq", "ElevenLabs*", "Deepgram", "OpenAI"}));
    EXPECT_FALSE(step.modelPicker()->isVisibleTo(&step)) << "one model: no picker";
    EXPECT_EQ(step.keyHeading()->text(), "Get your ElevenLabs API key");
    EXPECT_EQ(step.keyPageButton()->text(), "Open elevenlabs.io");
    step.keyPageButton()->click();
    EXPECT_EQ(harness.opener.opened, QStringList{"https://elevenlabs.io/app/settings/api-keys"});
}

// Assistive technologies hear one choice of four, and the arrow keys move it.
TEST_F(ModelStepTest, TheProviderCardsAreARadioGroup) {
    harness.state().setSelectedModelID("groq/turbo");
    ModelStep& step = harness.showModelStep();
    QApplication::setActiveWindow(step.window());
    for (ProviderRow* row : step.rows()) {
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(row);
        ASSERT_NE(card, nullptr);
        const std::string name = displayName(row->provider()).toStdString();
        EXPECT_EQ(card->role(), QAccessible::RadioButton) << name;
        EXPECT_EQ(card->text(QAccessible::Name), displayName(row->provider())) << name;
        EXPECT_EQ(bool(card->state().checked), row->provider() == STTProvider::groq) << name;
    }
    rowOf(step, STTProvider::groq)->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(rowOf(step, STTProvider::groq), &down);
    EXPECT_EQ(QApplication::focusWidget(), rowOf(step, STTProvider::elevenlabs));
    EXPECT_EQ(harness.state().selectedModelID(), "elevenlabs/scribe");
    EXPECT_EQ(rowNames(step), (QStringList{"Groq", "ElevenLabs*", "Deepgram", "OpenAI"}));
}

TEST_F(ModelStepTest, AnUnknownSelectedModelMeansTheDefaultAndNothingIsWritten) {
    harness.app.defaults.setString("lark.model", "groq/nonexistent");
    harness.app.make();
    harness.onboarding = harness.make();
    ModelStep& step = harness.showModelStep();
    EXPECT_EQ(step.chosenModel().id(), "groq/turbo");
    EXPECT_EQ(rowNames(step).first(), "Groq*");
}

TEST_F(ModelStepTest, AKeyTheProviderTakesIsStoredAndEnablesFinish) {
    ModelStep& step = harness.showModelStep();
    EXPECT_FALSE(step.finishButton()->isEnabled());
    EXPECT_FALSE(step.testButton()->isEnabled()) << "an empty field tests nothing";
    const qint64 generation = harness.state().keychainGeneration();

    step.keyField()->setText("gsk_good");
    EXPECT_TRUE(step.testButton()->isEnabled());
    returnInKeyField(step);
    EXPECT_EQ(step.testButton()->text(), QString::fromUtf8("Testing\u2026"));
    EXPECT_FALSE(step.testButton()->isEnabled());
    ASSERT_TRUE(harness.waitForKeyTest());

    const auto requests = harness.server(STTProvider::groq).requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer gsk_good");
    EXPECT_EQ(harness.storedKey(STTProvider::groq), std::optional<QString>("gsk_good"));
    EXPECT_EQ(step.outcomeLabel()->text(), QString::fromUtf8("Key works \u2014 you're all set."));
    EXPECT_TRUE(rowOf(step, STTProvider::groq)->keySaved());
    EXPECT_TRUE(step.finishButton()->isEnabled());
    EXPECT_EQ(step.testButton()->text(), "Test && Save");
    EXPECT_GT(harness.state().keychainGeneration(), generation);
    test::saveScreenshot(*step.window(), QStringLiteral("onboarding-3-model-key-works"));

    step.finishButton()->click();
    EXPECT_TRUE(isOnboarded(harness.app.defaults));
    EXPECT_EQ(harness.onboarding->window(), nullptr);
}

// Test & Save says in words what the provider's answer means for the key; the answer itself, with the
// key it quoted blanked out, goes to the log only.
TEST_F(ModelStepTest, ARefusalIsSaidInWordsAndTheProvidersAnswerGoesToTheLog) {
    using test::ProviderReply;
    const std::string busy =
        R"({"error": {"message": "Rate limit reached for requests", "type": "requests"}})";
    const std::string broken = "<html><b>Internal</b> Server Error</html>";
    const struct {
        const char* name;
        std::vector<ProviderReply> replies; // the attempt, and its one retry where the failure may pass
        QString sentence;
        QString logged; // in the log line, never on screen
    } cases[] = {
        {"401 quoting the key",
         {ProviderReply::rejectingKey()},
         "Groq refused this key — check that you copied all of it",
         "Incorrect API key provided"},
        {"429",
         {ProviderReply::with(429, busy), ProviderReply::with(429, busy)},
         "Groq is busy — try again in a minute",
         "Rate limit reached for requests"},
        {"500",
         {ProviderReply::with(500, broken), ProviderReply::with(500, broken)},
         "Groq is having problems (error 500) — try again in a few minutes",
         "<b>Internal</b>"},
        {"no answer",
         {ProviderReply::silence(), ProviderReply::silence()},
         "Groq took too long to answer — check your connection",
         "No data within the time-out"},
    };
    ModelStep& step = harness.showModelStep();
    const QString key = QStringLiteral("gsk_refused_0123456789");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness.app.log.clear();
        harness.server(STTProvider::groq).script(c.replies);
        step.keyField()->setText(key);
        step.testButton()->click();
        ASSERT_TRUE(harness.waitForKeyTest());

        EXPECT_EQ(step.outcomeLabel()->text(), c.sentence);
        EXPECT_EQ(step.outcomeLabel()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(step.outcomeLabel()->isVisibleTo(&step));
        EXPECT_FALSE(step.outcomeLabel()->text().contains(c.logged)) << "no body text on screen";
        const QStringList lines = harness.app.log.filter("key test failed for Groq: ");
        ASSERT_EQ(lines.size(), 1) << harness.app.log.join("\n").toStdString();
        EXPECT_TRUE(lines[0].contains(c.logged)) << lines[0].toStdString();
        EXPECT_TRUE(harness.app.log.filter(key).isEmpty()) << "the key is in no log line";
        EXPECT_EQ(harness.storedKey(STTProvider::groq), std::nullopt) << "nothing stored";
        EXPECT_FALSE(step.finishButton()->isEnabled());
        EXPECT_FALSE(rowOf(step, STTProvider::groq)->keySaved());
    }
    test::saveScreenshot(*step.window(), QStringLiteral("onboarding-3-model-refused"));
}

// A refusal leaves "Finish" as it was: enabled when a key was stored before.
TEST_F(ModelStepTest, ARefusalLeavesAKeyStoredBefore) {
    harness.app.keychain.set("gsk_before", keychainAccount(STTProvider::groq));
    ModelStep& step = harness.showModelStep();
    harness.server(STTProvider::groq).script({test::ProviderReply::with(403, "forbidden")});
    step.keyField()->setText("gsk_other");
    step.testButton()->click();
    ASSERT_TRUE(harness.waitForKeyTest());
    EXPECT_EQ(step.outcomeLabel()->text(), "Groq refused this key — check that you copied all of it");
    EXPECT_TRUE(step.finishButton()->isEnabled());
    EXPECT_EQ(harness.storedKey(STTProvider::groq), std::optional<QString>("gsk_before"));

    // Going back and on again starts the step afresh.
    harness.onboarding->window()->goBack();
    harness.onboarding->window()->goOn();
    ModelStep& again = *harness.onboarding->window()->modelStep();
    test::runEventLoopUntil([&] { return again.keysLoaded(); }, 10s);
    EXPECT_FALSE(again.outcomeLabel()->isVisibleTo(&again));
}

TEST_F(ModelStepTest, AStallEndsWithTheTimeOut) {
    // Both the attempt and its one retry hear nothing.
    harness.server(STTProvider::groq)
        .script({test::ProviderReply::silence(), test::ProviderReply::silence()});
    ModelStep& step = harness.showModelStep();
    step.keyField()->setText("gsk_slow");
    step.testButton()->click();
    ASSERT_TRUE(harness.waitForKeyTest());
    EXPECT_EQ(harness.server(STTProvider::groq).requests().size(), 2u);
    EXPECT_EQ(step.outcomeLabel()->text(), "Groq took too long to answer — check your connection");
    EXPECT_EQ(harness.storedKey(STTProvider::groq), std::nullopt);
    EXPECT_FALSE(step.finishButton()->isEnabled());
}

TEST_F(ModelStepTest, AnUnavailableKeyringIsNeverNoKey) {
    harness.app.keychain.set("gsk_kept", keychainAccount(STTProvider::groq));
    harness.app.secrets.unavailable = true;
    ModelStep& step = harness.showModelStep();
    EXPECT_TRUE(step.keyringNote()->isVisibleTo(&step)) << "the step says the keyring is locked";
    EXPECT_TRUE(step.keyringNote()->text().startsWith("Keyring locked"));
    EXPECT_EQ(step.keyField()->text(), "");
    EXPECT_FALSE(step.finishButton()->isEnabled());
    test::saveScreenshot(*step.window(), QStringLiteral("onboarding-3-model-keyring-locked"));

    // The provider takes the key, but the keyring cannot store it: never shown as success.
    step.keyField()->setText("gsk_new");
    step.testButton()->click();
    ASSERT_TRUE(harness.waitForKeyTest());
    EXPECT_EQ(harness.server(STTProvider::groq).requests().size(), 1u);
    EXPECT_EQ(step.outcomeLabel()->text(), Keychain::describe(Keychain::WriteResult::unavailable));
    EXPECT_FALSE(step.finishButton()->isEnabled()) << "Finish needs the key stored";
    EXPECT_FALSE(rowOf(step, STTProvider::groq)->keySaved());

    harness.app.secrets.unavailable = false;
    EXPECT_EQ(harness.storedKey(STTProvider::groq), std::optional<QString>("gsk_kept"));
}

TEST_F(ModelStepTest, AKeyWithAControlCharacterNeverTravels) {
    ModelStep& step = harness.showModelStep();
    for (const QString& key :
         {QStringLiteral("gsk_abc\n"), QStringLiteral("gsk\r\nX-Injected: 1"), QStringLiteral("gsk\tx")}) {
        step.keyField()->setText(key);
        step.testButton()->click();
        EXPECT_FALSE(harness.onboarding->keyTests().running()) << key.toStdString();
        EXPECT_EQ(step.outcomeLabel()->text(), Keychain::describe(Keychain::WriteResult::invalidKey));
    }
    EXPECT_TRUE(harness.server(STTProvider::groq).requests().empty());
    EXPECT_EQ(harness.storedKey(STTProvider::groq), std::nullopt);
}

TEST_F(ModelStepTest, OneTestAtATime) {
    // The first attempt stalls into the time-out; the retry goes through.
    harness.server(STTProvider::groq).script({test::ProviderReply::silence()});
    ModelStep& step = harness.showModelStep();
    step.keyField()->setText("gsk_older");
    returnInKeyField(step);
    ASSERT_TRUE(harness.onboarding->keyTests().running());

    step.keyField()->setText("gsk_newer");
    returnInKeyField(step);
    step.testAndSave();
    EXPECT_FALSE(step.testButton()->isEnabled());
    ASSERT_TRUE(harness.waitForKeyTest());

    const auto requests = harness.server(STTProvider::groq).requests();
    ASSERT_EQ(requests.size(), 2u) << "the attempt and its retry, and no second test";
    for (const auto& request : requests)
        EXPECT_EQ(request.header("Authorization"), "Bearer gsk_older");
    EXPECT_EQ(harness.storedKey(STTProvider::groq), std::optional<QString>("gsk_older"));
    EXPECT_TRUE(step.testButton()->isEnabled()) << "the newer key can be tested now";
}

TEST_F(ModelStepTest, ChoosingAnotherProviderShowsItsStoredKey) {
    harness.app.keychain.set("dg_stored", keychainAccount(STTProvider::deepgram));
    ModelStep& step = harness.showModelStep();
    EXPECT_TRUE(rowOf(step, STTProvider::deepgram)->keySaved());
    EXPECT_FALSE(step.finishButton()->isEnabled());
    step.keyField()->setText("gsk_typed");
    step.testButton()->click();
    ASSERT_TRUE(harness.waitForKeyTest());
    EXPECT_TRUE(step.outcomeLabel()->isVisibleTo(&step));

    rowOf(step, STTProvider::deepgram)->click();
    EXPECT_FALSE(step.outcomeLabel()->isVisibleTo(&step)) << "a new choice clears the outcome";
    test::runEventLoopUntil([&] { return step.keyField()->text() == "dg_stored"; }, 10s);
    EXPECT_EQ(step.keyField()->text(), "dg_stored");
    EXPECT_TRUE(step.finishButton()->isEnabled());

    rowOf(step, STTProvider::openai)->click();
    test::runEventLoopUntil([&] { return step.keyField()->isEnabled(); }, 10s);
    EXPECT_EQ(step.keyField()->text(), "");
    EXPECT_FALSE(step.finishButton()->isEnabled());
}

} // namespace
} // namespace lark
