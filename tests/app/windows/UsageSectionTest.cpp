#include "app/windows/UsageSection.h"

#include "app/windows/AdminKeyRow.h"
#include "app/windows/UsageCardView.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/CatalogFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/UsageProviderServer.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>

namespace lark {
namespace {

using namespace std::chrono_literals;
using test::UsageProviderServer;

const QByteArray catalogJson = R"({"schema":1,
  "transcription":{"default":"groq/turbo","models":[
    {"provider":"groq","id":"turbo","name":"Whisper Turbo","pricePerHour":0.04},
    {"provider":"openai","id":"whisper-1","name":"Whisper","pricePerHour":0.36},
    {"provider":"elevenlabs","id":"scribe_v1","name":"Scribe","pricePerHour":0.4},
    {"provider":"deepgram","id":"nova-3","name":"Nova-3","pricePerHour":0.258}]},
  "cleanup":{"default":"anthropic/haiku","models":[
    {"provider":"anthropic","id":"haiku","name":"Haiku"},
    {"provider":"openai","id":"gpt-4o-mini","name":"GPT-4o mini"}]}})";

constexpr const char* subscription =
    R"({"tier":"creator","character_count":12345,"character_limit":100000,"next_character_count_reset_unix":1743465600})";
constexpr const char* credits = R"({"usage":{"scribe_v1":[1000,234.9],"eleven_multilingual_v2":[3.5]}})";
constexpr const char* minutes = R"({"usage":{"scribe_v1":[20.5]}})";

void screenshot(QWidget& widget, const QString& name) {
    QCoreApplication::processEvents();
    const QString folder = QStringLiteral(LARK_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QStringLiteral("/usage-") + name + QStringLiteral(".png")))
        << name.toStdString();
}

// The texts of the labels a user sees now.
QStringList visibleTexts(const QWidget& root) {
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty()) texts << label->text();
    return texts;
}

// Types as the keyboard does, one character at a time.
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
    }
}

void pressReturn(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

class UsageSectionTest : public ::testing::Test {
protected:
    ~UsageSectionTest() override {
        section.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    void storeKey(const QString& account, const QString& key) { harness.keychain.set(key, account); }

    UsageSection& show(const QString& selectedModelID = QStringLiteral("groq/turbo")) {
        state.setSelectedModelID(selectedModelID);
        section = std::make_unique<UsageSection>(
            UsageSection::Services{state, harness.keychain, ledger, http,
                                   [this](const QUrl& url) { opened << url; }, harness.clock});
        section->resize(560, 720);
        section->show();
        settle();
        return *section;
    }

    // Waits until the section's refresh has applied every result.
    void settle() {
        EXPECT_TRUE(test::runEventLoopUntil([&] { return !section->dashboard().isRefreshing(); }, 15s));
        QCoreApplication::processEvents();
    }

    UsageCardView* card(UsageProvider provider) const {
        return section->findChild<UsageCardView*>(QStringLiteral("usageCard-") + rawValue(provider));
    }

    // The providers of the shown cards, top to bottom.
    QStringList cardOrder() const {
        QList<UsageCardView*> views;
        for (UsageCardView* view : section->findChildren<UsageCardView*>())
            if (view->isVisibleTo(section.get())) views << view;
        std::sort(views.begin(), views.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        QStringList order;
        for (UsageCardView* view : views)
            order << rawValue(view->provider());
        return order;
    }

    test::ScopedLocale locale{"en_US"};
    test::ScopedCatalog catalog{catalogJson};
    test::AppStateHarness harness;
    AppState& state = harness.make();
    UsageLedger ledger{harness.defaults, harness.clock};
    HttpClient http;
    QList<QUrl> opened;
    std::unique_ptr<UsageSection> section;
};

TEST_F(UsageSectionTest, NoKeys) {
    show();
    const QStringList texts = visibleTexts(*section);
    EXPECT_TRUE(texts.contains("No API keys yet"));
    EXPECT_TRUE(texts.contains("Add a provider key in Settings → Models and its usage will show up here."));
    EXPECT_TRUE(texts.contains("This month"));
    EXPECT_TRUE(section->findChild<QPushButton*>("refresh")->isVisible());
    screenshot(*section, "no-keys");
}

TEST_F(UsageSectionTest, AnUnavailableKeyringIsNotNoKeys) {
    storeKey("groq-api-key", "gsk_1");
    harness.secrets.unavailable = true;
    show();
    const QStringList texts = visibleTexts(*section);
    EXPECT_FALSE(texts.contains("No API keys yet"));
    EXPECT_TRUE(section->findChild<QLabel*>("keyringNotice")->isVisible());
    screenshot(*section, "keyring-unavailable");

    harness.secrets.unavailable = false;
    section->findChild<QPushButton*>("refresh")->click();
    settle();
    EXPECT_FALSE(section->findChild<QLabel*>("keyringNotice")->isVisible());
    EXPECT_EQ(cardOrder(), QStringList{"groq"});
}

TEST_F(UsageSectionTest, LoadingCard) {
    UsageProviderServer server(UsageProvider::deepgram);
    server.hold("/v1/projects");
    storeKey("deepgram-api-key", "dg-key");
    state.setSelectedModelID("deepgram/nova-3");
    section = std::make_unique<UsageSection>(
        UsageSection::Services{state, harness.keychain, ledger, http, {}, harness.clock});
    section->resize(560, 400);
    section->show();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return server.waiting() == 1; }, 15s));
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleTexts(*card(UsageProvider::deepgram)).contains("Fetching account usage…"));
    EXPECT_FALSE(visibleTexts(*section).contains("Nothing dictated from this device this month."))
        << "a loading card has no local part";
    screenshot(*section, "loading");
    section.reset();
}

TEST_F(UsageSectionTest, EachFailure) {
    const struct {
        const char* name;
        int status;
        std::string body;
        QString message;
        bool noConnection = false;
    } cases[] = {
        {"error-status", 500, "<b>upstream</b> down & out", "500: <b>upstream</b> down & out"},
        {"error-echoed-key", 401, R"({"detail":"invalid key sk_live_42"})",
         R"(401: {"detail":"invalid key [redacted]"})"},
        {"error-unexpected", 200, "not json", "Unexpected response from the transcription service."},
        {"error-permission", 401, R"({"detail":{"status":"missing_permissions"}})",
         "This ElevenLabs key was created without account permissions. Edit the key on the web dashboard "
         "(API "
         "Keys) and enable “User: Read” and “Usage: Read” — dictation itself doesn't need them."},
        {"error-no-connection", 0, {}, "Can't reach ElevenLabs — check your connection", true},
    };
    storeKey("elevenlabs-api-key", "sk_live_42");
    for (const auto& c : cases) {
        UsageProviderServer server(UsageProvider::elevenlabs);
        server.answer("/v1/user/subscription", c.status, c.body);
        server.answer("/v1/usage/character-stats", c.status, c.body);
        if (c.noConnection) qputenv("WORDLARK_ELEVENLABS_URL", "http://127.0.0.1:1");
        show("elevenlabs/scribe_v1");
        const auto* failure = card(UsageProvider::elevenlabs)->findChild<QLabel*>("accountFailure");
        ASSERT_TRUE(failure && failure->isVisible()) << c.name;
        EXPECT_EQ(failure->text(), "Couldn't fetch account usage — " + c.message) << c.name;
        EXPECT_EQ(failure->textFormat(), Qt::PlainText) << c.name;
        EXPECT_TRUE(visibleTexts(*section).filter("Nothing dictated").isEmpty()) << c.name;
        screenshot(*section, c.name);
        section.reset();
    }
}

TEST_F(UsageSectionTest, FullCards) {
    UsageProviderServer elevenLabs(UsageProvider::elevenlabs);
    elevenLabs.answer("/v1/user/subscription", 200, subscription);
    elevenLabs.answerWhen("/v1/usage/character-stats", "metric", "credits", 200, credits);
    elevenLabs.answerWhen("/v1/usage/character-stats", "metric", "minutes_used", 200, minutes);
    UsageProviderServer openAI(UsageProvider::openai);
    openAI.answer("/v1/organization/usage/audio_transcriptions", 200, R"({"data":[{"results":[]}]})");
    openAI.answer("/v1/organization/usage/completions", 200, R"({"data":[{"results":[]}]})");
    openAI.answer("/v1/organization/costs", 200, R"({"data":[{"results":[]}]})");
    storeKey("elevenlabs-api-key", "el");
    storeKey("groq-api-key", "gsk");
    storeKey("openai-admin-api-key", "sk-admin");
    ledger.recordAudio("elevenlabs/scribe_v1", 135);
    ledger.recordAudio("elevenlabs/scribe_v1", 45);
    ledger.recordAudio("groq/turbo", 60);
    ledger.recordTokens("groq/llama-3.1-8b-instant", 10000, 340);

    show("elevenlabs/scribe_v1");
    EXPECT_EQ(cardOrder(), QStringList({"elevenlabs", "groq", "openai"}));
    EXPECT_TRUE(
        card(UsageProvider::elevenlabs)->findChild<QLabel*>("activeBadge")->isVisibleTo(section.get()));
    EXPECT_FALSE(card(UsageProvider::groq)->findChild<QLabel*>("activeBadge")->isVisibleTo(section.get()));

    const QStringList elevenLabsTexts = visibleTexts(*card(UsageProvider::elevenlabs));
    for (const QString text :
         {"ElevenLabs", "ACTIVE MODEL", "Credits used", "12,345 of 100,000",
          "creator plan · resets Apr 1, 2025", "Scribe", "20.5 min · 1,234 credits", "eleven_multilingual_v2",
          "3 credits", "Sent from this device", "3.0 min · 2 dictations", "≈ $0.02"})
        EXPECT_TRUE(elevenLabsTexts.contains(text)) << text.toStdString();

    const QStringList groqTexts = visibleTexts(*card(UsageProvider::groq));
    EXPECT_TRUE(groqTexts.contains(note(UsageProvider::groq)));
    EXPECT_TRUE(groqTexts.contains("llama-3.1-8b-instant"));
    EXPECT_TRUE(groqTexts.contains("10.0k in · 340 out · 1 cleanups"));
    EXPECT_TRUE(groqTexts.contains("60 s · 1 dictations"));
    EXPECT_FALSE(card(UsageProvider::groq)->findChild<AdminKeyRow*>());

    EXPECT_TRUE(visibleTexts(*card(UsageProvider::openai)).contains("No account usage this month."));
    EXPECT_FALSE(visibleTexts(*card(UsageProvider::openai)).contains("Sent from this device"));
    screenshot(*section, "full");

    card(UsageProvider::groq)->findChild<QPushButton*>("webDashboard")->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), dashboardURL(UsageProvider::groq));
}

TEST_F(UsageSectionTest, ChangingTheSelectedModelMovesTheBadge) {
    storeKey("groq-api-key", "gsk");
    storeKey("anthropic-api-key", "sk-ant");
    UsageProviderServer openAI(UsageProvider::openai);
    for (const char* path : {"/v1/organization/usage/audio_transcriptions",
                             "/v1/organization/usage/completions", "/v1/organization/costs"})
        openAI.answer(path, 200, R"({"data":[]})");
    storeKey("openai-admin-api-key", "sk-admin");
    show("groq/turbo");
    EXPECT_EQ(cardOrder(), QStringList({"groq", "openai", "anthropic"}));
    EXPECT_TRUE(
        visibleTexts(*card(UsageProvider::groq)).contains("Nothing dictated from this device this month."));

    state.setSelectedModelID("openai/whisper-1");
    settle();
    EXPECT_EQ(cardOrder(), QStringList({"openai", "groq", "anthropic"}));
    EXPECT_TRUE(card(UsageProvider::openai)->findChild<QLabel*>("activeBadge")->isVisibleTo(section.get()));

    section->hide();
    state.setSelectedModelID("groq/turbo");
    EXPECT_FALSE(section->dashboard().isRefreshing()) << "a hidden section waits until it is shown";
    section->show();
    settle();
    EXPECT_EQ(cardOrder(), QStringList({"groq", "openai", "anthropic"}));
    section.reset();
}

TEST_F(UsageSectionTest, AdminKeyRow) {
    UsageProviderServer openAI(UsageProvider::openai);
    openAI.hold("/v1/organization/usage/audio_transcriptions");
    storeKey("openai-api-key", "sk-regular");
    show("openai/whisper-1");

    auto* row = card(UsageProvider::openai)->findChild<AdminKeyRow*>();
    ASSERT_TRUE(row && row->isVisibleTo(section.get()));
    auto* field = row->findChild<QLineEdit*>("adminKeyField");
    auto* save = row->findChild<QPushButton*>("adminKeySave");
    EXPECT_EQ(field->placeholderText(), adminKeyPlaceholder(UsageProvider::openai));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(save->isEnabled()) << "Save is disabled while the field is empty";
    EXPECT_TRUE(visibleTexts(*card(UsageProvider::openai)).contains(note(UsageProvider::openai)));
    screenshot(*section, "admin-key");

    type(field, " sk-admin-1");
    EXPECT_TRUE(save->isEnabled());
    pressReturn(field);
    ASSERT_TRUE(test::runEventLoopUntil([&] { return openAI.waiting() == 1; }, 15s))
        << "saving refreshes the section";
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.secrets.items.value({"lark", "openai-admin-api-key"}), "sk-admin-1");
    EXPECT_EQ(openAI.keyOf(UsageProvider::openai, openAI.requests().front()), "sk-admin-1");
    EXPECT_FALSE(card(UsageProvider::openai)->findChild<AdminKeyRow*>()) << "the loading card has no field";
    EXPECT_TRUE(visibleTexts(*card(UsageProvider::openai)).contains("Fetching account usage…"));
    screenshot(*section, "admin-key-saved");
    section.reset();
}

TEST_F(UsageSectionTest, AFailedKeyringWriteIsShown) {
    storeKey("anthropic-api-key", "sk-ant");
    show("groq/turbo");
    auto* row = card(UsageProvider::anthropic)->findChild<AdminKeyRow*>();
    ASSERT_TRUE(row);
    auto* field = row->findChild<QLineEdit*>("adminKeyField");
    type(field, "sk-ant-admin-1");
    harness.secrets.unavailable = true;
    row->findChild<QPushButton*>("adminKeySave")->click();
    auto* error = row->findChild<QLabel*>("adminKeyError");
    ASSERT_TRUE(test::runEventLoopUntil([&] { return error->isVisibleTo(section.get()); }, 15s));
    EXPECT_EQ(error->text(), "The key could not be saved: the keyring is unavailable or locked.");
    EXPECT_EQ(field->text(), "sk-ant-admin-1") << "the field keeps what was typed";
    EXPECT_FALSE(section->dashboard().isRefreshing()) << "nothing was stored, so nothing refreshes";
    screenshot(*section, "admin-key-failed");
}

TEST_F(UsageSectionTest, TypedKeySurvivesOtherCardsResults) {
    UsageProviderServer deepgram(UsageProvider::deepgram);
    deepgram.hold("/v1/projects");
    storeKey("deepgram-api-key", "dg");
    storeKey("openai-api-key", "sk-regular");
    state.setSelectedModelID("deepgram/nova-3");
    section = std::make_unique<UsageSection>(
        UsageSection::Services{state, harness.keychain, ledger, http, {}, harness.clock});
    section->show();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return deepgram.waiting() == 1; }, 15s));
    QCoreApplication::processEvents();
    auto* field = card(UsageProvider::openai)->findChild<QLineEdit*>("adminKeyField");
    ASSERT_TRUE(field);
    type(field, "sk-admin-half");
    deepgram.release();
    settle();
    EXPECT_TRUE(card(UsageProvider::deepgram)->findChild<QLabel*>("accountFailure"))
        << "the other card changed";
    EXPECT_EQ(card(UsageProvider::openai)->findChild<QLineEdit*>("adminKeyField"), field);
    EXPECT_EQ(field->text(), "sk-admin-half");
}

} // namespace
} // namespace lark
