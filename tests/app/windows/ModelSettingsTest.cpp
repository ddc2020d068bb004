#include "app/windows/ModelSettings.h"

#include "app/controller/AppSettings.h"
#include "app/windows/KeychainKeyRow.h"
#include "kit/cleanup/CleanupHealth.h"
#include "kit/models/ModelNotices.h"
#include "kit/transcription/STTError.h"
#include "tests/support/CatalogFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/SettingsHarness.h"
#include "tests/support/WindowFit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

// One Groq speech model (the other providers' groups stay empty), and cleanup models of two providers,
// one without a note.
const QByteArray catalogJson = R"({"schema":1,
  "transcription":{"default":"groq/turbo","models":[
    {"provider":"groq","id":"turbo","name":"Turbo","pricePerHour":0.04},
    {"provider":"groq","id":"large","name":"Large","pricePerHour":0.111}]},
  "cleanup":{"default":"groq/fast","models":[
    {"provider":"groq","id":"fast","name":"Fast Llama","note":"Fastest."},
    {"provider":"anthropic","id":"haiku","name":"Haiku"}]}})";

class ModelSettingsTest : public ::testing::Test {
protected:
    std::unique_ptr<ModelSettings> make() {
        auto tab = std::make_unique<ModelSettings>(state, harness.keychain, harness.defaults, harness.clock);
        tab->resize(720, 900);
        return tab;
    }
    // Runs until the tab has heard whether the cleanup model's provider has a key.
    static void waitForKeyCheck(ModelSettings& tab, const std::function<void()>& change) {
        bool checked = false;
        const QMetaObject::Connection connection =
            QObject::connect(&tab, &ModelSettings::cleanupKeyChecked, [&] { checked = true; });
        change();
        EXPECT_TRUE(test::runEventLoopUntil([&] { return checked; }, 5s));
        QObject::disconnect(connection);
    }
    static QComboBox* picker(ModelSettings& tab, const char* name) { return tab.findChild<QComboBox*>(name); }
    static QLabel* label(ModelSettings& tab, const char* name) { return tab.findChild<QLabel*>(name); }
    static KeychainKeyRow* keyRow(ModelSettings& tab, const char* provider) {
        return tab.findChild<KeychainKeyRow*>(provider);
    }
    static QString usage(ModelSettings& tab, const char* provider) {
        // The row's labels: title, usage note, problem.
        const QList<QLabel*> labels = keyRow(tab, provider)->findChildren<QLabel*>();
        return labels.at(1)->isVisibleTo(&tab) ? labels.at(1)->text() : QString();
    }

    test::ScopedCatalog catalog{catalogJson};
    test::SettingsHarness harness;
    AppState& state = *harness.state;
};

// The three pickers, one under the other in two groups, start at one x whatever the font.
TEST_F(ModelSettingsTest, ThePickersLineUp) {
    state.setFalseStartMode(FalseStartMode::ai);
    for (const double scale : {1.0, 1.5}) {
        const test::ScaledFont font(scale);
        auto tab = make();
        tab->show();
        QCoreApplication::processEvents();
        QStringList starts;
        for (const char* name : {"speechModel", "falseStartMode", "cleanupModel"})
            starts << QString::number(picker(*tab, name)->mapTo(tab.get(), QPoint(0, 0)).x());
        EXPECT_EQ(starts.size(), 3);
        EXPECT_EQ(starts.count(starts.first()), 3)
            << "at " << scale << ": " << starts.join(", ").toStdString();
    }
}

TEST_F(ModelSettingsTest, SpeechPickerGroupsTheCatalogByProvider) {
    auto tab = make();
    QComboBox* models = picker(*tab, "speechModel");
    EXPECT_EQ(test::rows(*models), (QStringList{"Groq", "Groq Turbo  ($0.04/hr)", "Groq Large  ($0.11/hr)",
                                                "OpenAI", "ElevenLabs", "Deepgram"}));
    auto* items = qobject_cast<QStandardItemModel*>(models->model());
    EXPECT_FALSE(items->item(0)->isEnabled()) << "a provider's heading cannot be chosen";
    EXPECT_EQ(models->currentText(), "Groq Turbo  ($0.04/hr)");

    test::choose(*models, "Groq Large  ($0.11/hr)");
    EXPECT_EQ(state.selectedModelID(), "groq/large");
    EXPECT_EQ(harness.defaults.string(AppSettings::modelKey), "groq/large");
}

TEST_F(ModelSettingsTest, CleanupPickerNamesEachModelWithItsNote) {
    state.setFalseStartMode(FalseStartMode::ai);
    auto tab = make();
    EXPECT_EQ(test::rows(*picker(*tab, "cleanupModel")), (QStringList{"Fast Llama — Fastest.", "Haiku — "}));
}

TEST_F(ModelSettingsTest, AnIdNoRowCarriesShowsNoChoiceAndWritesNothing) {
    harness.defaults.setString(AppSettings::modelKey, "groq/unknown");
    harness.make();
    AppState& restarted = *harness.state;
    auto tab = std::make_unique<ModelSettings>(restarted, harness.keychain, harness.defaults, harness.clock);
    tab->show();
    EXPECT_EQ(picker(*tab, "speechModel")->currentIndex(), -1);
    EXPECT_EQ(harness.defaults.string(AppSettings::modelKey), "groq/unknown");
    EXPECT_FALSE(harness.defaults.contains(AppSettings::falseStartModeKey));
    EXPECT_FALSE(harness.defaults.contains(AppSettings::cleanupModelKey));
    EXPECT_TRUE(harness.cloudStore.object(AppSettings::modelKey).isNull()) << "nothing went to the cloud";
    tab.reset();
}

TEST_F(ModelSettingsTest, EachModeHasItsDescriptionAndOnlyAIShowsTheCleanupModel) {
    auto tab = make();
    tab->show();
    QComboBox* modes = picker(*tab, "falseStartMode");
    EXPECT_EQ(test::rows(*modes), (QStringList{"Off", "Basic (rules only)", "AI cleanup"}));
    EXPECT_EQ(modes->currentText(), "Basic (rules only)");
    QWidget* ai = tab->findChild<QWidget*>("aiCleanup");

    const struct {
        const char* row;
        FalseStartMode mode;
        bool showsCleanupModel;
        const char* groqUsage;
    } cases[] = {{"Off", FalseStartMode::off, false, "Used for transcription"},
                 {"Basic (rules only)", FalseStartMode::basic, false, "Used for transcription"},
                 {"AI cleanup", FalseStartMode::ai, true, "Used for transcription + cleanup"}};
    for (const auto& c : cases) {
        test::choose(*modes, c.row);
        EXPECT_EQ(state.falseStartMode(), c.mode) << c.row;
        EXPECT_EQ(label(*tab, "modeDescription")->text(), ModelSettings::modeDescription(c.mode)) << c.row;
        EXPECT_EQ(ai->isVisible(), c.showsCleanupModel) << c.row;
        EXPECT_EQ(usage(*tab, "groq"), c.groqUsage) << c.row;
    }
}

TEST_F(ModelSettingsTest, UsageNotesFollowTheSettings) {
    auto tab = make();
    tab->show();
    EXPECT_EQ(usage(*tab, "groq"), "Used for transcription");
    EXPECT_EQ(usage(*tab, "anthropic"), "");
    state.setFalseStartMode(FalseStartMode::ai);
    EXPECT_EQ(usage(*tab, "groq"), "Used for transcription + cleanup");
    state.setCleanupModelID("anthropic/haiku");
    EXPECT_EQ(usage(*tab, "groq"), "Used for transcription");
    EXPECT_EQ(usage(*tab, "anthropic"), "Used for cleanup");
    state.setFalseStartMode(FalseStartMode::basic);
    EXPECT_EQ(usage(*tab, "anthropic"), "");
}

TEST_F(ModelSettingsTest, AICleanupWithoutItsProvidersKeyWarnsUntilTheKeyIsSaved) {
    auto tab = make();
    tab->show();
    QLabel* warning = label(*tab, "missingKey");
    waitForKeyCheck(*tab, [&] { test::choose(*picker(*tab, "falseStartMode"), "AI cleanup"); });
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(),
              "⚠️ No Groq key on this computer — dictations fall back to Basic rules until you add "
              "one below.");
    test::saveScreenshot(*tab, "settings-models-missing-key");

    KeychainKeyRow* groq = keyRow(*tab, "groq");
    groq->findChild<QLineEdit*>()->setText("gsk_live");
    waitForKeyCheck(*tab, [&] { groq->findChild<QPushButton*>()->click(); });
    EXPECT_FALSE(warning->isVisible()) << "saving the key clears the warning at once";

    // The warning names the provider of the chosen model.
    waitForKeyCheck(*tab, [&] { test::choose(*picker(*tab, "cleanupModel"), "Haiku — "); });
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().startsWith("⚠️ No Anthropic key")) << warning->text().toStdString();
}

TEST_F(ModelSettingsTest, AKeyringThatCannotBeReadShowsNoMissingKeyWarning) {
    harness.secrets.unavailable = true;
    state.setFalseStartMode(FalseStartMode::ai);
    auto tab = make();
    waitForKeyCheck(*tab, [&] { tab->show(); });
    EXPECT_FALSE(label(*tab, "missingKey")->isVisible());
}

TEST_F(ModelSettingsTest, ARecentSwitchShowsUnderItsPickerForTwoWeeks) {
    ModelNotices::record(harness.defaults, ModelSwitch{ModelSwitch::Kind::transcription, "groq/old",
                                                       "groq/turbo", "Groq retired Old; switched to Turbo.",
                                                       harness.clock.now().addDays(-13)});
    auto tab = make();
    tab->show();
    QWidget* notice = tab->findChild<QWidget*>("speechNotice");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->findChildren<QLabel*>().last()->text() == "Groq retired Old; switched to Turbo.");

    harness.clock.advance(2 * 86400);
    tab->hide();
    tab->show();
    EXPECT_FALSE(notice->isVisible()) << "older than 14 days";
}

TEST_F(ModelSettingsTest, AFailingCleanupModelIsReported) {
    state.setFalseStartMode(FalseStartMode::ai);
    const CleanupModel fast{CleanupModel::Provider::groq, "fast", "Fast Llama", "Fastest.", {}};
    for (int i = 0; i < 3; ++i)
        CleanupHealth::recordFailure(harness.defaults, fast, STTError::http(500, "<b>upstream</b> down"));
    auto tab = make();
    tab->show();
    QLabel* health = label(*tab, "cleanupHealth");
    EXPECT_TRUE(health->isVisible());
    EXPECT_EQ(health->text(), "⚠️ " + *CleanupHealth::warning(harness.defaults, "groq/fast"));
    EXPECT_EQ(health->textFormat(), Qt::PlainText) << "the provider's words are shown as text";

    state.setFalseStartMode(FalseStartMode::basic);
    EXPECT_FALSE(tab->findChild<QWidget*>("aiCleanup")->isVisible());
}

TEST_F(ModelSettingsTest, ShowingTheTabLoadsEveryKeyRow) {
    ASSERT_EQ(harness.keychain.set("sk-ant-stored", "anthropic-api-key"), Keychain::WriteResult::stored);
    auto tab = make();
    KeychainKeyRow* anthropic = keyRow(*tab, "anthropic");
    EXPECT_EQ(anthropic->key(), "") << "nothing is read before the tab shows";
    tab->show();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return anthropic->key() == "sk-ant-stored"; }, 5s));
    EXPECT_TRUE(anthropic->isSaved());
    test::saveScreenshot(*tab, "settings-models");
}

} // namespace
} // namespace lark
