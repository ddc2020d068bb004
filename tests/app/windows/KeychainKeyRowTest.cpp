/*
 * Drives one API key row through loading, typing and saving, and checks its button, its problem
 * text and the stored key. The row reads and writes through a Keychain on top of a fake secret
 * store. The keyring's answer can come after the call that asked for it, so answer() starts an
 * action and runs the event loop until the row signals keyringAnswered; where no answer is due,
 * the tests wait by other means. A gated store holds reads back for the case where the user types
 * first.
 */
#include "app/windows/KeychainKeyRow.h"

#include "kit/keys/APIKeyCatalog.h"
#include "kit/keys/Keychain.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace lark {
namespace {

using namespace std::chrono_literals;

// A keyring whose reads wait until the test opens the gate, as a keyring that asks to be unlocked.
class GatedSecretStore final : public SecretStore {
public:
    explicit GatedSecretStore(SecretStore& inner)
        : inner_(inner) {}
    Read read(const QString& service, const QString& account) override {
        std::unique_lock lock(mutex_);
        // The predicate lets a read that starts after open() pass at once and sends a spurious
        // wakeup back to waiting. wait() gives up the mutex meanwhile, or open() could never take
        // it.
        opened_.wait(lock, [this] { return open_; });
        return inner_.read(service, account);
    }
    bool write(const QString& service, const QString& account, const QByteArray& data) override {
        return inner_.write(service, account, data);
    }
    bool remove(const QString& service, const QString& account) override {
        return inner_.remove(service, account);
    }
    // Nothing shuts the gate again: once open_ is true, later reads pass too.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    SecretStore& inner_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class KeychainKeyRowTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so pool work that still uses keychain or secrets
    // finishes first.
    ~KeychainKeyRowTest() override { QThreadPool::globalInstance()->waitForDone(); }

    const APIKeySlot& groq = APIKeyCatalog::keySlots().front();

    std::unique_ptr<KeychainKeyRow> makeRow(Keychain& chain) {
        // savedCount counts the row's calls to its saved callback; a refused or skipped write must
        // leave it unchanged.
        auto row = std::make_unique<KeychainKeyRow>(groq, chain, [this] { ++savedCount; });
        row->show();
        return row;
    }
    // Runs one read or write of the row to its answer.
    static void answer(KeychainKeyRow& row, const std::function<void()>& start) {
        bool answered = false;
        // Connected before start(), so an answer given during that call is not missed.
        const QMetaObject::Connection connection =
            QObject::connect(&row, &KeychainKeyRow::keyringAnswered, [&] { answered = true; });
        start();
        EXPECT_TRUE(test::runEventLoopUntil([&] { return answered; }, 5s));
        // The lambda refers to the local answered, so the connection must not outlast this call.
        QObject::disconnect(connection);
    }
    static QLineEdit* field(KeychainKeyRow& row) { return row.findChild<QLineEdit*>(); }
    static QPushButton* button(KeychainKeyRow& row) { return row.findChild<QPushButton*>(); }
    // Sends the key straight to the field, so no focus is needed. Backspace works by its key code
    // and carries no text.
    static void type(KeychainKeyRow& row, Qt::Key key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(field(row), &press);
    }
    // Any status but found gives nullopt, so an unreadable keyring looks the same here as a
    // missing key.
    std::optional<QString> stored() const {
        const Keychain::Read read = keychain.get(groq.keychainAccount);
        if (read.status != Keychain::Status::found) return std::nullopt;
        return read.key;
    }

    test::FakeSecretStore secrets;
    Keychain keychain{secrets, QStringLiteral("lark")};
    int savedCount = 0;
};

TEST_F(KeychainKeyRowTest, AStoredKeyOpensMaskedAndSaved) {
    ASSERT_EQ(keychain.set("gsk_stored", groq.keychainAccount), Keychain::WriteResult::stored);
    auto row = makeRow(keychain);
    EXPECT_EQ(field(*row)->placeholderText(), groq.keyHint);
    EXPECT_EQ(field(*row)->echoMode(), QLineEdit::Password);
    answer(*row, [&] { row->load(); });
    EXPECT_EQ(row->key(), "gsk_stored");
    EXPECT_EQ(button(*row)->text(), "Saved");
    EXPECT_FALSE(button(*row)->isEnabled());

    // The field now holds gsk_storedx, which differs from the stored key; Backspace brings back
    // gsk_stored and with it the Saved state.
    type(*row, Qt::Key_X, "x");
    EXPECT_EQ(button(*row)->text(), "Save");
    EXPECT_TRUE(button(*row)->isEnabled());
    type(*row, Qt::Key_Backspace, {});
    EXPECT_EQ(button(*row)->text(), "Saved") << "back to the stored text";
    EXPECT_FALSE(button(*row)->isEnabled());
}

TEST_F(KeychainKeyRowTest, WithoutAKeyTheRowIsEmptyAndSaveDisabled) {
    auto row = makeRow(keychain);
    answer(*row, [&] { row->load(); });
    EXPECT_EQ(row->key(), "");
    EXPECT_EQ(button(*row)->text(), "Save");
    EXPECT_FALSE(button(*row)->isEnabled());
    // Called directly, because a disabled button ignores clicks.
    row->save();
    EXPECT_FALSE(stored()) << "an empty field writes nothing";
}

TEST_F(KeychainKeyRowTest, SaveAndReturnStoreTheKey) {
    auto row = makeRow(keychain);
    answer(*row, [&] { row->load(); });
    field(*row)->setText("gsk_first");
    answer(*row, [&] { button(*row)->click(); });
    EXPECT_EQ(stored(), "gsk_first");
    EXPECT_EQ(button(*row)->text(), "Saved");
    EXPECT_FALSE(button(*row)->isEnabled());
    EXPECT_EQ(savedCount, 1);

    // Return saves even the stored text again, and the windows hear of it again.
    answer(*row, [&] { type(*row, Qt::Key_Return, "\r"); });
    EXPECT_EQ(savedCount, 2);
    EXPECT_EQ(stored(), "gsk_first");
}

TEST_F(KeychainKeyRowTest, ClearingTheFieldKeepsTheStoredKey) {
    ASSERT_EQ(keychain.set("gsk_stored", groq.keychainAccount), Keychain::WriteResult::stored);
    auto row = makeRow(keychain);
    answer(*row, [&] { row->load(); });
    field(*row)->clear();
    EXPECT_FALSE(button(*row)->isEnabled());
    type(*row, Qt::Key_Return, "\r");
    // No answer is due, so answer() would time out. Once the keychain's lane has drained, a write
    // begun by Return would show in stored().
    keychain.waitForLane(QDeadlineTimer::Forever);
    EXPECT_EQ(stored(), "gsk_stored");
    EXPECT_EQ(savedCount, 0);
}

TEST_F(KeychainKeyRowTest, AWriteTheKeyringRefusesNeverShowsSaved) {
    auto row = makeRow(keychain);
    answer(*row, [&] { row->load(); });
    // Set after the load, so it is the write that fails.
    secrets.unavailable = true;
    field(*row)->setText("gsk_new");
    answer(*row, [&] { button(*row)->click(); });
    EXPECT_EQ(button(*row)->text(), "Save");
    EXPECT_TRUE(button(*row)->isEnabled()) << "the user can try again";
    EXPECT_EQ(row->problem(), Keychain::describe(Keychain::WriteResult::unavailable));
    EXPECT_TRUE(row->findChildren<QLabel*>().last()->isVisibleTo(row.get()));
    EXPECT_EQ(savedCount, 0);

    secrets.unavailable = false;
    answer(*row, [&] { button(*row)->click(); });
    EXPECT_EQ(button(*row)->text(), "Saved");
    EXPECT_EQ(row->problem(), "");
    EXPECT_EQ(stored(), "gsk_new");
}

TEST_F(KeychainKeyRowTest, AKeyWithAControlCharacterIsRefused) {
    auto row = makeRow(keychain);
    answer(*row, [&] { row->load(); });
    field(*row)->setText(QStringLiteral("gsk_one\u0007two"));
    // A refused key is answered with a signal as well, so this wait ends.
    answer(*row, [&] { row->save(); });
    EXPECT_FALSE(stored());
    EXPECT_EQ(row->problem(), Keychain::describe(Keychain::WriteResult::invalidKey));
    EXPECT_EQ(button(*row)->text(), "Save");
    EXPECT_TRUE(button(*row)->isEnabled());
}

TEST_F(KeychainKeyRowTest, TypingWhileTheKeyringIsReadIsKept) {
    ASSERT_EQ(keychain.set("gsk_stored", groq.keychainAccount), Keychain::WriteResult::stored);
    GatedSecretStore gated(secrets);
    // The same service name as keychain, so it finds the key stored above.
    Keychain slow(gated, QStringLiteral("lark"));
    auto row = makeRow(slow);
    // Not wrapped in answer(): the read stays behind the gate until open(), and waiting here would
    // time out.
    row->load();
    type(*row, Qt::Key_A, "a");
    gated.open();
    // Waits on storedKey(), since key() stays at "a". The stored gsk_stored and the typed a then
    // differ, so the button offers Save.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return row->storedKey() == "gsk_stored"; }, 5s));
    EXPECT_EQ(row->key(), "a") << "what the user typed stays";
    EXPECT_EQ(button(*row)->text(), "Save");
}

TEST_F(KeychainKeyRowTest, AnUnreadableKeyringSaysSoAndKeepsTheField) {
    auto row = makeRow(keychain);
    // Cut off before the load, so the read itself fails; the row still signals its answer and puts
    // the reason in problem().
    secrets.unavailable = true;
    answer(*row, [&] { row->load(); });
    EXPECT_FALSE(row->problem().isEmpty());
    EXPECT_EQ(button(*row)->text(), "Save");
}

} // namespace
} // namespace lark
