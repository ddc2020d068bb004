/*
 * Checks how the cloud store is first filled from local settings: SyncedSettings::seedMissing
 * copies a local value only where the cloud has none, and adds nothing for a setting absent on
 * both sides. The local side is a Defaults file in a temporary folder and the cloud side a fake,
 * so the tests can preset cloud values and count writes and synchronize calls.
 */
#include "kit/storage/SyncedSettings.h"

#include "tests/support/FakeCloudStore.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

class SyncedSettingsTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    test::FakeCloud cloud;
    test::FakeCloudStore store{cloud};
};

TEST_F(SyncedSettingsTest, AFreshDeviceSeedsAllFourWithTheirTypes) {
    defaults.setString("lark.model", "groq/whisper-large-v3");
    defaults.setBoolean("lark.stripFiller", false);
    defaults.setString("lark.falseStartMode", "ai");
    defaults.setString("lark.cleanupModel", "anthropic/claude-haiku");
    SyncedSettings::seedMissing(defaults, store);

    EXPECT_EQ(store.object("lark.model"), QVariant("groq/whisper-large-v3"));
    // Comparing QVariants can convert between numeric types, so a 0 might equal false; the type is
    // therefore checked on its own.
    EXPECT_EQ(store.object("lark.stripFiller").typeId(), QMetaType::Bool);
    EXPECT_EQ(store.object("lark.stripFiller"), QVariant(false));
    EXPECT_EQ(store.object("lark.falseStartMode"), QVariant("ai"));
    EXPECT_EQ(store.object("lark.cleanupModel"), QVariant("anthropic/claude-haiku"));
    // Seeding sets values but must not start a synchronization itself.
    EXPECT_EQ(store.synchronizeCalls, 0);
}

TEST_F(SyncedSettingsTest, CloudValuesOfAnyTypeStayAndMissingLocalValuesAreNotInvented) {
    store.preset("lark.model", "openai/whisper-1");
    store.preset("lark.stripFiller", "yes"); // a text where a Boolean belongs still counts as present
    defaults.setString("lark.model", "groq/whisper-large-v3");
    defaults.setBoolean("lark.stripFiller", true);
    defaults.setString("lark.falseStartMode", "basic");
    SyncedSettings::seedMissing(defaults, store);

    EXPECT_EQ(store.object("lark.model"), QVariant("openai/whisper-1"));
    EXPECT_EQ(store.object("lark.stripFiller"), QVariant("yes"));
    EXPECT_EQ(store.object("lark.falseStartMode"), QVariant("basic"));
    // Set neither locally nor in the cloud, so it has to stay absent rather than receive a
    // default.
    EXPECT_FALSE(store.object("lark.cleanupModel").isValid());
    // The value check above would also pass if the cloud's own value were written back; the count
    // rules that out.
    EXPECT_EQ(cloud.writes.value("lark.model"), 0);
}

} // namespace
} // namespace lark
