/*
 * Checks the main window's state: the chosen section, which lives in the defaults and survives the
 * model, and the retry banner and revealed entry, which are set and cleared on the model itself.
 * It also checks the separate onboarding flag.
 */
#include "app/controller/MainWindowModel.h"

#include "app/platform/WindowOpeners.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

class MainWindowModelTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
};

TEST_F(MainWindowModelTest, TheSectionIsKeptInTheDefaults) {
    {
        // The scope ends this model before the defaults are read, so the section must have been
        // stored by then.
        MainWindowModel model(defaults);
        EXPECT_EQ(model.section(), MainSection::dictations);
        model.setSection(MainSection::usage);
    }
    EXPECT_EQ(defaults.string("lark.mainSection"), "usage");
    EXPECT_EQ(MainWindowModel(defaults).section(), MainSection::usage);

    // Stored names are matched with their case, so "Usage" is unknown and falls back to
    // dictations.
    defaults.setString("lark.mainSection", "Usage");
    EXPECT_EQ(MainWindowModel(defaults).section(), MainSection::dictations);
}

TEST_F(MainWindowModelTest, TheBannerNotifiesOnlyWhenKindOrMessageChange) {
    MainWindowModel model(defaults);
    int changes = 0;
    QObject::connect(&model, &MainWindowModel::retryBannerChanged, [&changes] { ++changes; });

    const RetryBanner retrying{RetryBanner::Kind::retrying, "Retrying your dictation with Groq…"};
    model.setRetryBanner(retrying);
    // A new object with equal content must not signal: banners are compared by value, so the count
    // stays at 1.
    model.setRetryBanner(RetryBanner{RetryBanner::Kind::retrying, "Retrying your dictation with Groq…"});
    EXPECT_EQ(changes, 1);
    model.setRetryBanner(RetryBanner{RetryBanner::Kind::failed, retrying.message});
    EXPECT_EQ(changes, 2);
    model.setRetryBanner(std::nullopt);
    EXPECT_FALSE(model.retryBanner());
    EXPECT_EQ(changes, 3);
}

TEST_F(MainWindowModelTest, RevealIsSetAndCleared) {
    MainWindowModel model(defaults);
    const QUuid id = QUuid::createUuid();
    model.setRevealID(id);
    EXPECT_EQ(model.revealID(), id);
    model.setRevealID(std::nullopt);
    EXPECT_FALSE(model.revealID());
}

TEST_F(MainWindowModelTest, OnboardedOnlyWhenTheBooleanSaysSo) {
    EXPECT_FALSE(isOnboarded(defaults));
    // The text "true" is not converted; only a stored boolean counts.
    defaults.setString("lark.onboarded", "true");
    EXPECT_FALSE(isOnboarded(defaults));
    defaults.setBoolean("lark.onboarded", true);
    EXPECT_TRUE(isOnboarded(defaults));
}

} // namespace
} // namespace lark
