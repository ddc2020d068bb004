/*
 * Runs the one-time takeover of an earlier program's settings, login item and API keys and checks
 * what ends up on both sides. The fixture stands for one machine: its defaults, secret store,
 * login items and log outlive the migration objects, so each call of migration() acts as another
 * launch over the same state. Settings and API keys are separate parts, each with its own flag in
 * the defaults that ends it for good. The last test runs both parts against a real keyring and
 * real autostart entries on a private session bus.
 */
#include "app/controller/LegacyMigration.h"

#include "kit/keys/Keychain.h"
#include "kit/storage/Defaults.h"
#include "platform/linux/autostart/AutostartLoginItem.h"
#include "platform/linux/keyring/LibsecretStore.h"
#include "tests/support/FakeLoginItem.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QString prefix = QStringLiteral("com.example.old");

class LegacyMigrationTest : public ::testing::Test {
protected:
    // Declared first because the two paths below are built from it; members are initialised in
    // this order and destroyed in reverse.
    test::TempFolder folder;
    Defaults defaults{folder.file("config/Wordlark/defaults.json")};
    QString legacyFile = folder.file("config/" + prefix + ".mac/defaults.json");
    test::FakeSecretStore store;
    // The service name "lark-test" is the first half of the store's lookup pair, so items under it
    // count as already present here, while those under the prefix plus ".mac" belong to the
    // earlier program.
    Keychain keychain{store, "lark-test"};
    test::FakeLoginItem loginItem;
    test::FakeLoginItem legacyLoginItem;
    QStringList log;

    // Passing std::nullopt leaves the whole Legacy value out, which is different from passing a
    // prefix that gets rejected later: in that case the legacy file and login item are still
    // handed over.
    LegacyMigration migration(std::optional<QString> legacyPrefix = prefix) {
        std::optional<LegacyMigration::Legacy> legacy;
        if (legacyPrefix) legacy = LegacyMigration::Legacy{*legacyPrefix, legacyFile, &legacyLoginItem};
        return LegacyMigration(defaults, keychain, loginItem, legacy,
                               [this](const QString& line) { log << line; });
    }
    // A failed ASSERT returns from this helper only, so the calling test would carry on without
    // the file. The QFile closes on return, which puts the content on disk before a migration
    // reads it.
    void writeLegacy(const QByteArray& content) {
        QDir().mkpath(QFileInfo(legacyFile).path());
        QFile file(legacyFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    // The marker text keeps a missing file apart from an empty one, which would otherwise both
    // read as an empty array.
    QByteArray legacyContent() const {
        QFile file(legacyFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
};

TEST_F(LegacyMigrationTest, CopiesTheLarkSettingsThatAreMissingHere) {
    // Six of these seven keys could be mistaken for candidates, but only names that begin with
    // "lark." count: "other.lark.x" merely contains it. Of the five that qualify, lark.tone
    // already has a value here, which leaves the 4 in the log line.
    writeLegacy(R"({"lark.tone": "casual", "lark.hotkey": "f13", "lark.doubleTap": false,)"
                R"( "lark.disabledApps": {"$data": "W10="}, "lark.history.retentionDays": 7,)"
                R"( "NSWindow Frame": "0 0 10 10", "other.lark.x": true})");
    defaults.setString("lark.tone", "formal");
    migration().migrateSettings();

    EXPECT_EQ(defaults.string("lark.tone"), "formal") << "a value here is kept";
    EXPECT_EQ(defaults.string("lark.hotkey"), "f13");
    EXPECT_EQ(defaults.boolean("lark.doubleTap"), false);
    // The wrapped value has to arrive as the bytes themselves, not as an object or as its encoded
    // text.
    EXPECT_EQ(defaults.data("lark.disabledApps"), QByteArray("[]"));
    EXPECT_EQ(defaults.integer("lark.history.retentionDays"), 7);
    EXPECT_FALSE(defaults.contains("NSWindow Frame"));
    EXPECT_FALSE(defaults.contains("other.lark.x"));
    EXPECT_EQ(defaults.boolean(LegacyMigration::settingsMigratedKey), true);
    EXPECT_EQ(log, QStringList{"legacy migration: copied 4 settings from com.example.old.mac"});
}

// The two flags carry the "lark." prefix like ordinary settings, so they need an exception of
// their own. A copied flag could end the key migration before it had run, and the count of 1 shows
// that they are not counted either.
TEST_F(LegacyMigrationTest, TheEarlierVersionsMigrationFlagsAreNeverCopied) {
    writeLegacy(R"({"lark.legacyMigrated": true, "lark.legacyKeysMigrated": true, "lark.tone": "casual"})");
    store.items.insert({prefix + ".mac", "groq-api-key"}, "gsk_legacy");
    LegacyMigration legacy = migration();
    legacy.migrateSettings();
    EXPECT_EQ(log, QStringList{"legacy migration: copied 1 settings from com.example.old.mac"});
    EXPECT_EQ(legacy.migrateAPIKeys(), 1) << "the keys are still copied";
    EXPECT_EQ(keychain.get("groq-api-key").key, "gsk_legacy");
}

// A readable object with at least one entry is enough to finish this part, even if nothing in it
// qualifies. The flag is set, the count of 0 is logged and the login item is still carried over.
TEST_F(LegacyMigrationTest, SettingsWithoutThePrefixCopyNothingButEndTheMigration) {
    writeLegacy(R"({"tone": "casual", "NSNavLastRootDirectory": "~"})");
    legacyLoginItem.enabled = true;
    migration().migrateSettings();
    EXPECT_EQ(defaults.keys(), QStringList{LegacyMigration::settingsMigratedKey});
    EXPECT_EQ(log, QStringList{"legacy migration: copied 0 settings from com.example.old.mac"});
    EXPECT_TRUE(loginItem.enabled) << "the login item follows the earlier version's";
}

// Without a non-empty JSON object the migration can't tell that there was an earlier program, so
// it must not set its flag. Setting it here would lock out settings that turn up later.
TEST_F(LegacyMigrationTest, NoEarlierSettingsLeaveEverythingForTheNextLaunch) {
    struct Case {
        const char* name;
        std::optional<QByteArray> content;
    };
    for (const Case& c :
         {Case{"no file", std::nullopt}, Case{"an empty file", ""}, Case{"an empty object", "{}"},
          Case{"not JSON", "lark.tone=casual"}, Case{"an array", R"(["lark.tone"])"}}) {
        // Clears the file of the previous round, so that the case without content really has none.
        QFile::remove(legacyFile);
        if (c.content) writeLegacy(*c.content);
        legacyLoginItem.enabled = true;
        migration().migrateSettings();
        EXPECT_FALSE(defaults.contains(LegacyMigration::settingsMigratedKey)) << c.name;
        // The log is not cleared between rounds, so this also proves that no earlier round wrote a
        // line.
        EXPECT_EQ(log, QStringList{}) << c.name;
        EXPECT_EQ(loginItem.registerCalls, 0) << c.name;
        EXPECT_EQ(legacyContent(), c.content.value_or("(missing)")) << c.name << ": the file is only read";
    }
    writeLegacy(R"({"lark.tone": "casual"})");
    migration().migrateSettings();
    EXPECT_EQ(defaults.string("lark.tone"), "casual") << "a later launch finds the settings";
}

TEST_F(LegacyMigrationTest, TheLoginItemIsRegisteredOnlyWhenTheEarlierVersionHadIt) {
    struct Case {
        const char* name;
        bool legacyEnabled;
        bool enabledHere;
        QString failure;
        int registerCalls;
        QStringList extraLog;
    };
    const QList<Case> cases = {
        {"earlier version started at login", true, false, {}, 1, {}},
        {"earlier version did not", false, false, {}, 0, {}},
        {"already registered here", true, true, {}, 0, {}},
        {"registration fails",
         true,
         false,
         "The autostart file could not be written.",
         1,
         {"legacy migration: login item not registered: The autostart file could not be written."}},
    };
    for (const Case& c : cases) {
        // Reopens the migration for the next round. With the flag left in place nothing would run,
        // and with lark.tone left in place the log would say 0 settings instead of 1.
        defaults.remove(LegacyMigration::settingsMigratedKey);
        defaults.remove("lark.tone");
        log.clear();
        writeLegacy(R"({"lark.tone": "casual"})");
        legacyLoginItem.enabled = c.legacyEnabled;
        // A fresh fake sets the call counters back to zero, so registerCalls below belongs to this
        // round alone.
        loginItem = test::FakeLoginItem();
        loginItem.enabled = c.enabledHere;
        loginItem.failWith = c.failure;

        migration().migrateSettings();
        EXPECT_EQ(loginItem.registerCalls, c.registerCalls) << c.name;
        EXPECT_EQ(loginItem.unregisterCalls, 0) << c.name;
        // The settings line comes first and a registration failure adds its own line after it; the
        // failure does not undo the copy.
        EXPECT_EQ(log,
                  QStringList{"legacy migration: copied 1 settings from com.example.old.mac"} + c.extraLog)
            << c.name;
        EXPECT_EQ(defaults.string("lark.tone"), "casual") << c.name << ": the copied settings stay";
    }
}

TEST_F(LegacyMigrationTest, ASecondLaunchDoesNothing) {
    writeLegacy(R"({"lark.tone": "casual"})");
    legacyLoginItem.enabled = true;
    migration().migrateSettings();
    EXPECT_EQ(migration().migrateAPIKeys(), 0);
    log.clear();
    // Undoes what the first launch did while the legacy file and login item stay as they were. If
    // the second launch ran again, both would come back, overriding what a user had since removed
    // or switched off.
    defaults.remove("lark.tone");
    loginItem.enabled = false;

    LegacyMigration again = migration();
    again.migrateSettings();
    EXPECT_EQ(again.migrateAPIKeys(), 0);
    EXPECT_FALSE(defaults.contains("lark.tone"));
    EXPECT_FALSE(loginItem.enabled);
    EXPECT_EQ(log, QStringList{});
}

// Each of the three keys takes another way: groq exists here and keeps its value, openai is
// copied, and the empty deepgram entry is treated as no key at all. Hence the count of 1.
TEST_F(LegacyMigrationTest, APIKeysAreCopiedOnceAndCountedEvenWhenNoneAre) {
    store.items.insert({"lark-test", "groq-api-key"}, "gsk_current");
    store.items.insert({prefix + ".mac", "groq-api-key"}, "gsk_legacy");
    store.items.insert({prefix + ".mac", "openai-api-key"}, "sk-legacy");
    store.items.insert({prefix + ".mac", "deepgram-api-key"}, "");
    EXPECT_EQ(migration().migrateAPIKeys(), 1);
    EXPECT_EQ(keychain.get("groq-api-key").key, "gsk_current");
    EXPECT_EQ(keychain.get("openai-api-key").key, "sk-legacy");
    EXPECT_EQ(keychain.get("deepgram-api-key").status, Keychain::Status::notFound);
    EXPECT_EQ(defaults.boolean(LegacyMigration::keysMigratedKey), true);
    EXPECT_EQ(log, QStringList{"legacy migration: copied 1 API keys from com.example.old.mac"});

    defaults.remove(LegacyMigration::keysMigratedKey);
    store.items.clear();
    log.clear();
    // With an empty store the attempt still logs its 0 and counts as done, so the key added
    // afterwards is not picked up, even by the same object.
    LegacyMigration nothing = migration();
    EXPECT_EQ(nothing.migrateAPIKeys(), 0);
    EXPECT_EQ(log, QStringList{"legacy migration: copied 0 API keys from com.example.old.mac"});
    store.items.insert({prefix + ".mac", "groq-api-key"}, "gsk_late");
    EXPECT_EQ(nothing.migrateAPIKeys(), 0) << "attempted once";
    EXPECT_EQ(log.size(), 1);
}

TEST_F(LegacyMigrationTest, UnsafeOrMissingPrefixesTurnBothPartsOff) {
    struct Case {
        const char* name;
        QString prefix;
        bool accepted;
    };
    // The prefix becomes part of a folder name, so separators and double dots are refused. The NUL
    // case needs its explicit length of 5; without it the string would end at "com" and the NUL
    // would not be tested.
    for (const Case& c : {Case{"a bundle prefix", "com.example.old", true}, Case{"empty", "", false},
                          Case{"a slash", "com/example", false}, Case{"a parent folder", "..", false},
                          Case{"dots inside", "com..example", false}, Case{"a climb", "../../etc", false},
                          Case{"NUL", QString::fromUtf8("com\0x", 5), false}})
        EXPECT_EQ(LegacyMigration::legacyBundlePrefix(c.prefix).has_value(), c.accepted) << c.name;

    // A valid file and key are in place, so the prefix is the only reason why nothing is copied.
    writeLegacy(R"({"lark.tone": "casual"})");
    store.items.insert({prefix + ".mac", "groq-api-key"}, "gsk_legacy");
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>("../old")}) {
        LegacyMigration off = migration(none);
        off.migrateSettings();
        EXPECT_EQ(off.migrateAPIKeys(), 0);
    }
    // Not even the flags are written, so a later launch with a usable prefix can still migrate.
    EXPECT_EQ(defaults.keys(), QStringList{});
    EXPECT_EQ(log, QStringList{});
    // Only the last two path parts are compared, because the folder above them depends on the
    // machine.
    EXPECT_EQ(LegacyMigration::standardDefaultsFilePath("com.example.old").section('/', -2),
              "com.example.old.mac/defaults.json");
}

// The earlier version's settings file, keyring item and autostart entry, as the desktop holds them.
TEST(LegacyMigrationOnTheDesktopTest, MigratesFromTheRealKeyringAndAutostartEntries) {
    // The bus has to be up before the store is used, and being declared first it also outlives the
    // store.
    test::PrivateSessionBus bus;
    if (!bus.startUnlockedKeyring()) GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    test::TempFolder folder;
    const QString autostart = folder.file("config/autostart");
    const QString legacyFile = folder.file("config/" + prefix + ".mac/defaults.json");
    QDir().mkpath(QFileInfo(legacyFile).path());
    QFile file(legacyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"lark.model": "groq/whisper-large-v3", "lark.legacyKeysMigrated": true})");
    // Closing flushes the buffered content; the QFile stays in scope, so the migration could
    // otherwise read an empty file.
    file.close();

    LibsecretStore store;
    // The non-ASCII letter shows that the secret survives the trip through the keyring unchanged,
    // in both directions.
    ASSERT_TRUE(store.write(prefix + ".mac", "openai-api-key", "sk-legacy ü"));
    Keychain keychain(store, "wordlark-test");
    // Both login items use the same autostart folder and are told apart by their names alone.
    AutostartLoginItem legacyLogin(prefix + ".mac", "/opt/old/old-app", autostart);
    ASSERT_TRUE(legacyLogin.registerItem(nullptr));
    AutostartLoginItem login("wordlark", "/usr/bin/wordlark", autostart);

    Defaults defaults(folder.file("config/Wordlark/defaults.json"));
    QStringList log;
    LegacyMigration migration(defaults, keychain, login,
                              LegacyMigration::Legacy{prefix, legacyFile, &legacyLogin},
                              [&](const QString& line) { log << line; });
    migration.migrateSettings();
    EXPECT_EQ(migration.migrateAPIKeys(), 1);

    EXPECT_EQ(defaults.string("lark.model"), "groq/whisper-large-v3");
    EXPECT_EQ(keychain.get("openai-api-key").key, "sk-legacy ü");
    EXPECT_EQ(store.read(prefix + ".mac", "openai-api-key").data, QByteArray("sk-legacy ü"))
        << "left in place";
    EXPECT_TRUE(login.isEnabled());
    EXPECT_EQ(log, (QStringList{"legacy migration: copied 1 settings from com.example.old.mac",
                                "legacy migration: copied 1 API keys from com.example.old.mac"}));
}

} // namespace
} // namespace lark
