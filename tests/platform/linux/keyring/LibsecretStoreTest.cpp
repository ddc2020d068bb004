/*
 * Runs the secret store, directly and through Keychain, against a session bus of the test's own.
 * The tests cover a keyring that is unlocked, one that is locked, and a bus on which nothing
 * provides secrets. The last two must answer unavailable, which a caller can tell from notFound,
 * the answer for a key that is merely missing. In each test the bus comes first and the store
 * second.
 */
#include "platform/linux/keyring/LibsecretStore.h"

#include "kit/keys/Keychain.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/QtPrinters.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <gtest/gtest.h>

namespace lark {
namespace {

using Status = SecretStore::Status;

TEST(LibsecretStoreTest, WritesReadsOverwritesAndDeletesAKey) {
    test::PrivateSessionBus bus;
    if (!bus.startUnlockedKeyring()) GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";

    LibsecretStore store;
    Keychain keychain(store, "wordlark-test");
    EXPECT_EQ(keychain.get("groq-api-key").status, Keychain::Status::notFound);

    ASSERT_EQ(keychain.set("gsk_first", "groq-api-key"), Keychain::WriteResult::stored);
    EXPECT_EQ(keychain.get("groq-api-key").key, "gsk_first");

    // A second write under the same account replaces the first one; the ü shows that text outside
    // ASCII comes back unchanged.
    ASSERT_EQ(keychain.set("gsk_second ü", "groq-api-key"), Keychain::WriteResult::stored);
    const Keychain::Read overwritten = keychain.get("groq-api-key");
    EXPECT_EQ(overwritten.status, Keychain::Status::found);
    EXPECT_EQ(overwritten.key, "gsk_second ü");

    // Asked of the store directly, because the keychain is bound to one service. Each line changes
    // one half of the service and account pair while the key is still stored, so notFound cannot
    // come from an empty keyring.
    EXPECT_EQ(store.read("other-service", "groq-api-key").status, Status::notFound) << "services are apart";
    EXPECT_EQ(store.read("wordlark-test", "openai-api-key").status, Status::notFound) << "accounts are apart";

    EXPECT_TRUE(keychain.remove("groq-api-key"));
    EXPECT_EQ(keychain.get("groq-api-key").status, Keychain::Status::notFound);
}

TEST(LibsecretStoreTest, LockedKeyringIsUnavailable) {
    test::PrivateSessionBus bus;
    if (!bus.startUnlockedKeyring()) GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";

    LibsecretStore store;
    // Written while the keyring is unlocked, so the failures below come from the lock and not from
    // a missing key.
    ASSERT_TRUE(store.write("wordlark-test", "groq-api-key", "gsk"));
    // Locking needs no prompt; unlocking would, and the test bus has no prompter: the unlock is refused.
    QDBusMessage lock = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                       "org.freedesktop.Secret.Service", "Lock");
    lock << QVariant::fromValue(
        QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/aliases/default")});
    // The call waits for the reply, so the store is asked only after the service has handled the
    // lock.
    const QDBusMessage locked = QDBusConnection::sessionBus().call(lock);
    ASSERT_NE(locked.type(), QDBusMessage::ErrorMessage) << locked.errorMessage().toStdString();

    EXPECT_EQ(store.read("wordlark-test", "groq-api-key").status, Status::unavailable);
    EXPECT_FALSE(store.write("wordlark-test", "groq-api-key", "gsk2"));
    EXPECT_FALSE(store.remove("wordlark-test", "groq-api-key")) << "the locked item is still there";
}

TEST(LibsecretStoreTest, NoSecretServiceIsUnavailable) {
    test::PrivateSessionBus bus; // a bus on which nothing provides secrets
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";

    LibsecretStore store;
    EXPECT_EQ(store.read("wordlark-test", "groq-api-key").status, Status::unavailable);
    EXPECT_FALSE(store.write("wordlark-test", "groq-api-key", "gsk"));
    // The store's plain false becomes a named result in the keychain.
    EXPECT_EQ(Keychain(store, "wordlark-test").set("gsk", "groq-api-key"),
              Keychain::WriteResult::unavailable);
}

} // namespace
} // namespace lark
