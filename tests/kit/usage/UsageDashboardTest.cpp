/*
 * Tests how a usage dashboard turns stored keys, monthly totals and account fetches into cards.
 * The fixture wires the dashboard to an in-memory secret store, a fixed clock and scripted
 * fetches, and its helper refreshes and then runs the event loop until the results are in. Fetches
 * run off the test's thread, so a test can hold one back and look at the cards meanwhile. Keys,
 * holds and scripted errors must be in place before the refresh that is to meet them. One test
 * uses the real client against a local server instead of the scripted fetches.
 */
#include "kit/usage/UsageDashboard.h"

#include "kit/net/TransportError.h"
#include "kit/transcription/STTError.h"
#include "kit/usage/UsageClient.h"
#include "kit/usage/UsageError.h"
#include "tests/support/CatalogFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"
#include "tests/support/UsagePrinters.h"
#include "tests/support/UsageProviderServer.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace lark {
namespace {

using namespace std::chrono_literals;
using Kind = UsageDashboard::AccountState::Kind;

// Expected labels, prices and card choices below are worked out from these entries. Model IDs join
// provider and id, as in "groq/turbo". "groq/old" has no price of its own and points to a
// successor, and the cleanup models have no price at all, so their rows show no cost.
const QByteArray catalogJson = R"({"schema":1,
  "transcription":{"default":"groq/turbo","models":[
    {"provider":"groq","id":"turbo","name":"Turbo","pricePerHour":0.04},
    {"provider":"groq","id":"old","name":"Old","status":"retired","successor":"groq/turbo"},
    {"provider":"openai","id":"whisper-1","name":"Whisper","pricePerHour":0.36},
    {"provider":"elevenlabs","id":"scribe_v1","name":"Scribe","pricePerHour":0.4},
    {"provider":"deepgram","id":"nova-3","name":"Nova-3","pricePerHour":0.258}]},
  "cleanup":{"default":"anthropic/haiku","models":[
    {"provider":"anthropic","id":"haiku","name":"Haiku"},
    {"provider":"groq","id":"llama","name":"Llama"}]}})";

// Leaves the summary empty and puts the value in a single per-model row, where the tests read it
// back with perModel.first().value.
AccountUsage usageOf(const QString& value) {
    return AccountUsage{{}, {{QStringLiteral("model"), value, std::nullopt}}};
}

// Answers every fetch with the provider's scripted result or error; a fetch may be made to wait.
class FakeFetches {
public:
    // Records what each fetch was given. The stop token shares its state with the dashboard's stop
    // source, so a test can ask later whether that fetch was told to stop.
    struct Call {
        UsageProvider provider;
        QString credential;
        std::stop_token stop;
    };

    // The returned function captures this object, so the object must outlive every fetch still
    // running. The index is taken under the lock, which makes it the order in which calls arrived,
    // across all providers.
    UsageDashboard::Fetch fetch() {
        return [this](UsageProvider provider, const QString& credential, std::stop_token stop) {
            std::unique_lock lock(mutex_);
            const int index = int(calls_.size());
            calls_.push_back({provider, credential, stop});
            // Waiting gives up the mutex, so while one call is held, others can still enter, be
            // recorded and finish. The predicate is checked first, so a call that isn't held goes
            // straight on.
            changed_.notify_all();
            // Waits for its turn, ignoring the stop, as a request that had already been answered would.
            changed_.wait(lock, [&] { return !heldCalls_.contains(index); });
            // An error wins over a result for the same provider. Both are looked up after the
            // wait, so what counts is the script at the time of release.
            if (const auto error = errors_.find(provider); error != errors_.end())
                std::rethrow_exception(error->second);
            // Without a scripted result the value names the provider and the call, such as
            // "deepgram0" for the first call overall. That lets a test tell which of several
            // refreshes filled a card.
            return results_.value(provider, usageOf(rawValue(provider) + QString::number(index)));
        };
    }

    void succeed(UsageProvider provider, AccountUsage usage) {
        std::lock_guard lock(mutex_);
        results_.insert(provider, std::move(usage));
    }
    // The error stays in force for later calls of this provider, and a second call here replaces
    // it.
    void fail(UsageProvider provider, std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        errors_[provider] = std::move(error);
    }
    // The call with this index (counted from 0 over the test) waits until released.
    void holdCall(int index) {
        // No notification is needed, since adding an index can't let a waiting call go on. The
        // index must be added before that call arrives, or the call will already have passed its
        // check.
        std::lock_guard lock(mutex_);
        heldCalls_.insert(index);
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        heldCalls_.clear();
        changed_.notify_all();
    }
    // Returns a copy, so a test can walk through it without the lock while worker threads append
    // more calls.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    QMap<UsageProvider, AccountUsage> results_;
    std::map<UsageProvider, std::exception_ptr> errors_;
    QSet<int> heldCalls_;
};

class UsageDashboardTest : public ::testing::Test {
protected:
    // The order matters. A held fetch would block its pool thread for good, so it is released
    // before waitForDone, which would otherwise hang. The wait comes before the members are
    // destroyed because running fetches still use them.
    ~UsageDashboardTest() override {
        fetches.releaseAll();
        dashboard.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // The keychain takes the key first and the account second, the reverse of this helper.
    void storeKey(const QString& account, const QString& key) { keychain.set(key, account); }

    UsageDashboard& make() {
        dashboard = std::make_unique<UsageDashboard>(
            UsageDashboard::Services{keychain, ledger, fetches.fetch(), clock});
        return *dashboard;
    }

    // Refreshes and runs the event loop until every result is in.
    const QList<UsageDashboard::Card>&
    refreshed(const QString& selectedModelID = QStringLiteral("groq/turbo")) {
        // Reuses an existing dashboard, so repeated calls in a test show how one dashboard moves
        // from state to state.
        if (!dashboard) make();
        dashboard->refresh(selectedModelID);
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
        // After a timeout the test is marked failed but goes on with the cards as they stand.
        EXPECT_TRUE(test::runEventLoopUntil([&] { return !dashboard->isRefreshing(); }, 10s));
        return dashboard->cards();
    }

    static QStringList order(const QList<UsageDashboard::Card>& cards) {
        QStringList ids;
        for (const UsageDashboard::Card& card : cards)
            ids << card.id();
        return ids;
    }

    test::ScopedLocale locale{"en_US"};
    test::ScopedCatalog catalog{catalogJson};
    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    // The date makes "2026-03" the current month, which decides which part of a stored ledger is
    // shown.
    test::TestClock clock{QDateTime(QDate(2026, 3, 15), QTime(12, 0))};
    UsageLedger ledger{defaults, clock};
    test::FakeSecretStore secrets;
    Keychain keychain{secrets, QStringLiteral("lark")};
    FakeFetches fetches;
    // Declared last because it is built from the members above: members are destroyed in reverse
    // order, so those it uses outlive it.
    std::unique_ptr<UsageDashboard> dashboard;
};

TEST_F(UsageDashboardTest, NoKeysNoCards) {
    // Built here rather than by refreshed(), so that the keyring state can be read before any
    // refresh.
    make();
    EXPECT_EQ(dashboard->keyring(), UsageDashboard::KeyringState::unknown) << "before the first read";
    EXPECT_TRUE(refreshed().isEmpty());
    EXPECT_EQ(dashboard->keyring(), UsageDashboard::KeyringState::available);
    EXPECT_TRUE(fetches.calls().empty());
}

TEST_F(UsageDashboardTest, AnUnavailableKeyringIsNotNoKeys) {
    // Stored while the keyring still works. An unreadable keyring gives an empty card list just as
    // a missing key does, so only keyring() tells the two apart. The same dashboard must recover
    // on the next refresh.
    storeKey("groq-api-key", "gsk_1");
    secrets.unavailable = true;
    EXPECT_TRUE(refreshed().isEmpty());
    EXPECT_EQ(dashboard->keyring(), UsageDashboard::KeyringState::unavailable);
    secrets.unavailable = false;
    EXPECT_EQ(refreshed().size(), 1);
    EXPECT_EQ(dashboard->keyring(), UsageDashboard::KeyringState::available);
}

// A provider gets one card however its key is stored, but a fetch is expected only where a key can
// read the account. OpenAI and Anthropic with just an API key therefore stay at Kind::none and ask
// for an admin key, while Groq has no account data and asks for nothing.
TEST_F(UsageDashboardTest, CardsByStoredKeys) {
    const struct {
        const char* name;
        QMap<QString, QString> keys; // account -> key
        QStringList order;
        QList<Kind> kinds;
        QList<bool> needsAdminKey;
        QStringList fetched; // provider:credential
    } cases[] = {
        {"only Groq", {{"groq-api-key", "g"}}, {"groq"}, {Kind::none}, {false}, {}},
        {"OpenAI without admin key", {{"openai-api-key", "o"}}, {"openai"}, {Kind::none}, {true}, {}},
        {"OpenAI admin key alone",
         {{"openai-admin-api-key", "oa"}},
         {"openai"},
         {Kind::loaded},
         {false},
         {"openai:oa"}},
        {"ElevenLabs and Deepgram with their API keys",
         {{"elevenlabs-api-key", "e"}, {"deepgram-api-key", "d"}},
         {"elevenlabs", "deepgram"},
         {Kind::loaded, Kind::loaded},
         {false, false},
         {"elevenlabs:e", "deepgram:d"}},
        {"Anthropic for cleanup", {{"anthropic-api-key", "a"}}, {"anthropic"}, {Kind::none}, {true}, {}},
        {"an empty key is no key", {{"groq-api-key", ""}}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // The dashboard and the call log live on through all cases. The keys are therefore cleared
        // here, and only calls from index "before" onwards are counted for the case.
        secrets.items.clear();
        for (auto key = c.keys.begin(); key != c.keys.end(); ++key)
            storeKey(key.key(), key.value());
        const size_t before = fetches.calls().size();
        const QList<UsageDashboard::Card> cards = refreshed();
        EXPECT_EQ(order(cards), c.order) << c.name;
        // The smaller size keeps the indexes in range when the number of cards is already wrong.
        // needsAdminKey is read with the same index, so each case must give it as many entries as
        // kinds.
        for (qsizetype i = 0; i < std::min(cards.size(), c.kinds.size()); ++i) {
            EXPECT_EQ(cards[i].account.kind, c.kinds[i]) << c.name << " #" << i;
            EXPECT_EQ(cards[i].needsAdminKey, c.needsAdminKey[i]) << c.name << " #" << i;
            // refreshed() selects "groq/turbo" by default, so only a Groq card can be active.
            EXPECT_EQ(cards[i].isActive, cards[i].provider == UsageProvider::groq) << c.name << " #" << i;
        }
        QStringList fetched;
        const std::vector<FakeFetches::Call> calls = fetches.calls();
        for (size_t i = before; i < calls.size(); ++i)
            fetched << rawValue(calls[i].provider) + ":" + calls[i].credential;
        // Fetches for different providers may arrive in either order, so both lists are sorted
        // before they are compared.
        fetched.sort();
        QStringList expected = c.fetched;
        expected.sort();
        EXPECT_EQ(fetched, expected) << c.name;
    }
}

TEST_F(UsageDashboardTest, LoadingUntilTheResultArrives) {
    storeKey("deepgram-api-key", "d");
    fetches.holdCall(0);
    make().refresh("deepgram/nova-3");
    // The cards don't have to exist when refresh() returns, so the loop runs until they appear.
    // ASSERT stops the test here, since first() on an empty list is invalid.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !dashboard->cards().isEmpty(); }, 10s));
    EXPECT_EQ(dashboard->cards().first().account.kind, Kind::loading);
    EXPECT_TRUE(dashboard->isRefreshing());
    fetches.releaseAll();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !dashboard->isRefreshing(); }, 10s));
    EXPECT_EQ(dashboard->cards().first().account.kind, Kind::loaded);
    EXPECT_EQ(dashboard->cards().first().account.usage.perModel.first().value, "deepgram0");
}

// Without an active card the order is Groq, OpenAI, Deepgram, Anthropic. The active card moves to
// the front and the others keep their order, so selecting Deepgram gives Deepgram, Groq, OpenAI,
// Anthropic. ElevenLabs has no key here, so selecting its model leaves no card active and the
// order unchanged.
TEST_F(UsageDashboardTest, ActiveCardComesFirst) {
    for (const char* account : {"groq-api-key", "openai-api-key", "deepgram-api-key", "anthropic-api-key"})
        storeKey(account, "k");
    const struct {
        const char* name;
        QString selected;
        QStringList order;
        std::optional<QString> active;
    } cases[] = {
        {"Deepgram selected", "deepgram/nova-3", {"deepgram", "groq", "openai", "anthropic"}, "deepgram"},
        {"OpenAI selected", "openai/whisper-1", {"openai", "groq", "deepgram", "anthropic"}, "openai"},
        {"a retired model follows its successor",
         "groq/old",
         {"groq", "openai", "deepgram", "anthropic"},
         "groq"},
        {"an unknown model takes the default's provider",
         "mistral/x",
         {"groq", "openai", "deepgram", "anthropic"},
         "groq"},
        {"the default's provider without card",
         "elevenlabs/scribe_v1",
         {"groq", "openai", "deepgram", "anthropic"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        const QList<UsageDashboard::Card> cards = refreshed(c.selected);
        EXPECT_EQ(order(cards), c.order) << c.name;
        QStringList active;
        for (const UsageDashboard::Card& card : cards)
            if (card.isActive) active << card.id();
        EXPECT_EQ(active, c.active ? QStringList{*c.active} : QStringList{}) << c.name;
    }
}

// Deepgram is selected and always succeeds, so it is card 0 and the failing ElevenLabs card is
// card 1. The first case also checks that the key passed to the error is replaced in the message
// shown.
TEST_F(UsageDashboardTest, FailuresShowTheirDescription) {
    storeKey("elevenlabs-api-key", "e");
    storeKey("deepgram-api-key", "d");
    fetches.succeed(UsageProvider::deepgram, usageOf("fine"));
    const struct {
        const char* name;
        std::exception_ptr error;
        QString message;
    } cases[] = {
        {"an error status",
         std::make_exception_ptr(STTError::http(401, R"({"detail":"Invalid key sk_secret"})", "sk_secret")),
         R"(401: {"detail":"Invalid key [redacted]"})"},
        {"an undecodable answer", std::make_exception_ptr(STTError::badResponse()),
         "Unexpected response from the transcription service."},
        {"a refused permission",
         std::make_exception_ptr(UsageError::keyLacksUsagePermission(UsageProvider::elevenlabs)),
         UsageError::keyLacksUsagePermission(UsageProvider::elevenlabs).errorDescription()},
        {"no connection",
         std::make_exception_ptr(
             TransportError(TransportError::Kind::transfer, 7, "Couldn't connect to server")),
         "Can't reach ElevenLabs — check your connection"},
    };
    for (const auto& c : cases) {
        fetches.fail(UsageProvider::elevenlabs, c.error);
        const QList<UsageDashboard::Card> cards = refreshed("deepgram/nova-3");
        ASSERT_EQ(cards.size(), 2) << c.name;
        EXPECT_EQ(cards[1].account.kind, Kind::failed) << c.name;
        EXPECT_EQ(cards[1].account.message, c.message) << c.name;
        EXPECT_EQ(cards[0].account.kind, Kind::loaded) << c.name << ": the other card is untouched";
    }
}

TEST_F(UsageDashboardTest, ASupersededRefreshNeverWritesIntoNewerCards) {
    storeKey("elevenlabs-api-key", "e");
    // The first refresh's fetch finishes only after the second refresh has shown its result, and ignores
    // the stop it was given, as a request already answered would.
    fetches.holdCall(0);
    make().refresh("elevenlabs/scribe_v1");
    // Makes sure the first refresh's fetch has arrived and taken index 0, the held one, before the
    // second refresh starts. The second fetch then gets index 1 and runs freely.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return fetches.calls().size() == 1; }, 10s));
    QList<QString> shown;
    QObject::connect(dashboard.get(), &UsageDashboard::cardsChanged, [&] {
        for (const UsageDashboard::Card& card : dashboard->cards())
            if (card.account.kind == Kind::loaded) shown << card.account.usage.perModel.first().value;
    });
    dashboard->refresh("elevenlabs/scribe_v1");
    // isRefreshing() turns false although the first fetch is still held, so it follows the newest
    // refresh only.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !dashboard->isRefreshing(); }, 10s));
    EXPECT_TRUE(fetches.calls().front().stop.stop_requested()) << "the first refresh was stopped";
    fetches.releaseAll();
    // The released fetch must finish on its thread first; then processEvents delivers whatever it
    // queued for this thread. Checking earlier could miss a late write.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // A single entry shows both that "elevenlabs0" never appeared and that the late result caused
    // no further change to a loaded card.
    EXPECT_EQ(shown, QList<QString>{"elevenlabs1"});
    EXPECT_EQ(dashboard->cards().first().account.usage.perModel.first().value, "elevenlabs1");
}

TEST_F(UsageDashboardTest, TwoQuickRefreshesAgainstASlowProvider) {
    test::UsageProviderServer server(UsageProvider::elevenlabs);
    server.answer("/v1/user/subscription", 200,
                  R"({"character_count":1,"character_limit":2,"tier":"first"})");
    // The statistics request fails in this test, yet the card must still show the plan from the
    // subscription answer.
    server.answer("/v1/usage/character-stats", 500, "down");
    server.hold("/v1/user/subscription");
    storeKey("elevenlabs-api-key", "e");
    HttpClient http;
    const UsageClient client(http, clock);
    dashboard = std::make_unique<UsageDashboard>(
        UsageDashboard::Services{keychain, ledger, UsageDashboard::fetchWith(client), clock});
    QList<QString> shown;
    // Records failed cards as well as loaded ones. value(0) gives an empty row when there is no
    // summary, so a card without one adds "-" and would break the comparison below.
    QObject::connect(dashboard.get(), &UsageDashboard::cardsChanged, [&] {
        for (const UsageDashboard::Card& card : dashboard->cards())
            if (card.account.kind != Kind::loading)
                shown << card.account.usage.summary.value(0).detail.value_or("-");
    });

    dashboard->refresh("elevenlabs/scribe_v1");
    ASSERT_TRUE(test::runEventLoopUntil([&] { return server.waiting() == 1; }, 10s));
    dashboard->refresh("elevenlabs/scribe_v1");
    // Both subscription requests are now held by the server at once. The answer is changed only
    // then, and the release lets them go together.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return server.waiting() == 2; }, 10s));
    server.answer("/v1/user/subscription", 200,
                  R"({"character_count":1,"character_limit":2,"tier":"second"})");
    server.release();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !dashboard->isRefreshing(); }, 10s));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    EXPECT_EQ(shown, QList<QString>{"second plan"});
    // The client, its HTTP object and the server are local to this test and end before the
    // fixture's destructor runs, so the dashboard that uses them has to go first.
    dashboard.reset();
}

// Totals are seconds, requests, input tokens and output tokens. Cost is hours times the hourly
// price: 5400 s is 1.5 h, times 0.04 gives $0.06, while 90 s comes to $0.001 and shows as $0.00.
// Exactly 3600 s still reads as 60.0 min. An unknown model is labelled with all that follows the
// first slash, and "groqx/turbo" must not count as Groq although it starts with the same letters.
TEST_F(UsageDashboardTest, LocalRows) {
    const struct {
        const char* name;
        UsageProvider provider;
        QMap<QString, UsageTotals> totals;
        QList<AccountUsage::Row> rows;
    } cases[] = {
        {"a speech model with its price",
         UsageProvider::groq,
         {{"groq/turbo", {90, 2, 0, 0}}},
         {{"Turbo", "1.5 min · 2 dictations", "≈ $0.00"}}},
        {"an hour and a half",
         UsageProvider::groq,
         {{"groq/turbo", {5400, 2, 0, 0}}},
         {{"Turbo", "1.5 hr · 2 dictations", "≈ $0.06"}}},
        {"a retired model as its successor",
         UsageProvider::groq,
         {{"groq/old", {3600, 1, 0, 0}}},
         {{"Turbo", "60.0 min · 1 dictations", "≈ $0.04"}}},
        {"requests alone",
         UsageProvider::groq,
         {{"groq/turbo", {0, 3, 0, 0}}},
         {{"Turbo", "3 requests", std::nullopt}}},
        {"a cleanup model",
         UsageProvider::groq,
         {{"groq/llama", {0, 5, 10000, 340}}},
         {{"Llama", "10.0k in · 340 out · 5 cleanups", std::nullopt}}},
        {"an unknown model",
         UsageProvider::openai,
         {{"openai/gpt-x/mini", {12, 1, 0, 0}}},
         {{"gpt-x/mini", "12 s · 1 dictations", std::nullopt}}},
        {"another provider's prefix",
         UsageProvider::groq,
         {{"groqx/turbo", {12, 1, 0, 0}}, {"openai/whisper-1", {1, 1, 0, 0}}},
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageDashboard::localRows(c.provider, c.totals), c.rows) << c.name;
}

TEST_F(UsageDashboardTest, LocalRowsFromTheLedgerSortedByCodePoint) {
    // The stored ledger as the transcription and cleanup code write it: this month, and an older one.
    const QString decomposed = QStringLiteral("e\u0301clair");
    const QString composed = QStringLiteral("\u00e9cart");
    const QByteArray stored = QStringLiteral(R"({
        "2026-02": {"groq/turbo": {"seconds": 999, "requests": 9, "inputTokens": 0, "outputTokens": 0}},
        "2026-03": {
            "groq/turbo": {"seconds": 135, "requests": 3, "inputTokens": 0, "outputTokens": 0},
            "groq/zeta": {"seconds": 1, "requests": 1, "inputTokens": 0, "outputTokens": 0},
            "groq/Zeta": {"seconds": 2, "requests": 1, "inputTokens": 0, "outputTokens": 0},
            "groq/%1": {"seconds": 3, "requests": 1, "inputTokens": 0, "outputTokens": 0},
            "groq/%2": {"seconds": 4, "requests": 1, "inputTokens": 0, "outputTokens": 0},
            "groq/\ud835\udc9c": {"seconds": 5, "requests": 1, "inputTokens": 0, "outputTokens": 0},
            "groq/\ufb00": {"seconds": 6, "requests": 1, "inputTokens": 0, "outputTokens": 0},
            "anthropic/haiku": {"seconds": 0, "requests": 2, "inputTokens": 300, "outputTokens": 40}
        }})")
                                  .arg(decomposed, composed)
                                  .toUtf8();
    defaults.setData(UsageLedger::defaultsKey, stored);
    // A ledger of its own, built after the data has been stored, takes the place of the fixture's,
    // which was built before.
    UsageLedger fixture(defaults, clock);
    storeKey("groq-api-key", "g");
    dashboard =
        std::make_unique<UsageDashboard>(UsageDashboard::Services{keychain, fixture, fetches.fetch(), clock});
    dashboard->refresh("groq/turbo");
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !dashboard->isRefreshing(); }, 10s));

    // The stored Anthropic totals add no card, because only a Groq key exists.
    ASSERT_EQ(dashboard->cards().size(), 1);
    QStringList labels;
    for (const AccountUsage::Row& row : dashboard->cards().first().localRows)
        labels << row.label;
    // Capitals first; the composed "é" (U+00E9) of both spellings after the ASCII letters; U+FB00 before
    // U+1D49C, which UTF-16 order would put first.
    EXPECT_EQ(labels, QStringList({"Turbo", "Zeta", "zeta", composed, decomposed, QStringLiteral("\ufb00"),
                                   QStringLiteral("\U0001D49C")}));
    // 135 s is 2.25 min, shown as 2.2, and costs $0.0015, shown as $0.00. Had February been added,
    // the row would count 12 dictations instead of 3.
    EXPECT_EQ(dashboard->cards().first().localRows.first(),
              (AccountUsage::Row{"Turbo", "2.2 min · 3 dictations", "≈ $0.00"}));
}

} // namespace
} // namespace lark
