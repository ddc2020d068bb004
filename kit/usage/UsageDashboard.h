#pragma once

#include "kit/keys/Keychain.h"
#include "kit/platform/Clock.h"
#include "kit/storage/UsageLedger.h"
#include "kit/usage/AccountUsage.h"
#include "kit/usage/UsageProvider.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <stop_token>

namespace lark {

class UsageClient;

// The cards of the Usage section: one per provider whose API key or admin key is stored, each with the
// account's usage this month as the provider reports it and what this device sent it, taken from the
// usage ledger. The card of the selected speech model's provider is marked active and comes first.
// Main thread only; keys are read and usage is fetched on the thread pool.
class UsageDashboard : public QObject {
    Q_OBJECT

public:
    // The account half of a card.
    struct AccountState {
        enum class Kind {
            loaded,  // `usage` holds the provider's figures
            failed,  // `message` holds the error's description
            none,    // nothing is fetched: no usage interface, or no admin key
            loading, // a fetch is running
        };

        Kind kind = Kind::none;
        AccountUsage usage;
        QString message;

        static AccountState loaded(AccountUsage usage) { return {Kind::loaded, std::move(usage), {}}; }
        static AccountState failed(QString message) { return {Kind::failed, {}, std::move(message)}; }
        static AccountState none() { return {Kind::none, {}, {}}; }
        static AccountState loading() { return {Kind::loading, {}, {}}; }
    };

    struct Card {
        UsageProvider provider = UsageProvider::groq;
        bool isActive = false;
        bool needsAdminKey = false; // its usage needs an admin key, and none is stored
        AccountState account;
        QList<AccountUsage::Row> localRows; // this device's usage this month

        QString id() const { return rawValue(provider); }
    };

    // Whether the keyring answered the last read of the keys.
    enum class KeyringState {
        unknown,    // no read has finished yet
        available,  // every key read answered
        unavailable // locked, missing or refused: a key may be there without a card
    };

    // One provider's account usage; throws as UsageClient::fetch does. Called on the thread pool.
    using Fetch =
        std::function<AccountUsage(UsageProvider provider, const QString& credential, std::stop_token stop)>;

    struct Services {
        // Read on the thread pool: must outlive its tasks.
        Keychain& keychain;
        UsageLedger& ledger;
        // Called on the thread pool: what it uses must outlive the pool's tasks.
        Fetch fetch;
        const Clock& clock = Clock::system();
    };

    explicit UsageDashboard(Services services, QObject* parent = nullptr);
    // Stops the fetches still running; their results are dropped.
    ~UsageDashboard() override;

    // A Fetch that asks the providers through a copy of `client` (whose HTTP client and clock must
    // outlive the pool's tasks).
    static Fetch fetchWith(const UsageClient& client);

    const QList<Card>& cards() const { return cards_; }
    KeyringState keyring() const { return keyring_; }
    // From refresh() until every result of the newest refresh has been applied.
    bool isRefreshing() const { return refreshing_; }

    // Reads the keys, rebuilds the cards for `selectedModelID` (the id of the selected speech model) and
    // fetches each account's usage. An earlier refresh still running is stopped, and none of its
    // results reach the new cards.
    void refresh(const QString& selectedModelID);

    // A provider's rows of this month's ledger totals (model id -> totals), sorted by label in code
    // point order.
    static QList<AccountUsage::Row> localRows(UsageProvider provider,
                                              const QMap<QString, UsageTotals>& totals);

signals:
    void cardsChanged();
    void keyringChanged();
    // The newest refresh has applied its last result.
    void refreshFinished();

private:
    struct KeyReads;
    struct Outcome;

    static KeyReads readKeys(Keychain& keychain);
    static Outcome outcomeOf(const Fetch& fetch, UsageProvider provider, const QString& credential,
                             std::stop_token stop);
    void showCards(quint64 generation, const QString& selectedModelID, const KeyReads& keys);
    void apply(UsageProvider provider, const AccountState& account);
    void finish();

    Services services_;
    QList<Card> cards_;
    KeyringState keyring_ = KeyringState::unknown;
    // Tags each refresh; results of an older one are dropped.
    quint64 generation_ = 0;
    std::stop_source stop_;
    int outstanding_ = 0;
    bool refreshing_ = false;
};

template <> struct RawValues<UsageDashboard::AccountState::Kind> {
    using Kind = UsageDashboard::AccountState::Kind;
    static constexpr std::pair<Kind, std::string_view> table[] = {
        {Kind::loaded, "loaded"},
        {Kind::failed, "failed"},
        {Kind::none, "none"},
        {Kind::loading, "loading"},
    };
};

template <> struct RawValues<UsageDashboard::KeyringState> {
    using State = UsageDashboard::KeyringState;
    static constexpr std::pair<State, std::string_view> table[] = {
        {State::unknown, "unknown"},
        {State::available, "available"},
        {State::unavailable, "unavailable"},
    };
};

} // namespace lark
