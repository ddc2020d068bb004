/*
 * Builds the usage cards in two background stages, with the main thread in between. refresh()
 * reads the stored keys on a worker, showCards() turns them into cards that hold the local ledger
 * rows at once, and each provider with a usable credential then gets its own fetch, whose outcome
 * is written into its card. A generation number ties the stages together: each callback compares
 * it with the current one and drops its result if a newer refresh has begun. The cards, the
 * counter of open fetches and the refreshing flag are touched only in main-thread code, so they
 * need no lock.
 */
#include "kit/usage/UsageDashboard.h"

#include "kit/models/CleanupCatalog.h"
#include "kit/models/STTCatalog.h"
#include "kit/net/TransportError.h"
#include "kit/platform/MainThread.h"
#include "kit/text/Normalization.h"
#include "kit/transcription/STTError.h"
#include "kit/usage/UsageClient.h"
#include "kit/usage/UsageError.h"
#include "kit/usage/UsageFormat.h"

#include <QHash>

#include <algorithm>

namespace lark {

// Carries the result of the key reading from the worker to the main thread as one value.
struct UsageDashboard::KeyReads {
    // Account -> the stored key, empty when there is none.
    QHash<QString, QString> keys;
    // Set if even one account could not be read. The keys that were found stay usable.
    bool unavailable = false;

    QString key(const QString& account) const { return keys.value(account); }
};

// The account state has meaning only when cancelled is false; a cancelled outcome leaves the card
// untouched.
struct UsageDashboard::Outcome {
    bool cancelled = false;
    AccountState account;
};

namespace {

// The app's own error types supply their own wording; the provider's name is passed on only for
// transport errors. Any other exception falls back to its what() text.
QString describe(const std::exception& error, UsageProvider provider) {
    if (const auto* stt = dynamic_cast<const STTError*>(&error)) return stt->errorDescription();
    if (const auto* usage = dynamic_cast<const UsageError*>(&error)) return usage->errorDescription();
    if (const auto* transport = dynamic_cast<const TransportError*>(&error))
        return transport->sentence(displayName(provider));
    return QString::fromUtf8(error.what());
}

// Plain text order of code points, after canonical composition: capitals before small letters, and
// characters beyond the Basic Multilingual Plane after all others in it.
bool codePointLess(const QString& a, const QString& b) {
    // QString compares UTF-16 units, where U+1F600 starts with the surrogate D83D and would sort
    // before U+FFFD. Whole code points put it after. Composition first makes an "e" followed by a
    // combining acute equal to the single "é".
    const QList<uint> left = text::nfc(a).toUcs4();
    const QList<uint> right = text::nfc(b).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QString dictationsValue(const UsageTotals& totals) {
    return UsageFormat::duration(totals.seconds) + QStringLiteral(" · ") +
           UsageFormat::count(totals.requests) + QStringLiteral(" dictations");
}

QString cleanupsValue(const UsageTotals& totals) {
    return UsageFormat::tokens(totals.inputTokens) + QStringLiteral(" in · ") +
           UsageFormat::tokens(totals.outputTokens) + QStringLiteral(" out · ") +
           UsageFormat::count(totals.requests) + QStringLiteral(" cleanups");
}

} // namespace

UsageDashboard::UsageDashboard(Services services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services)) {}

// Pool tasks may outlive this object. They hold copies of the fetch function and the stop token,
// so the request reaches them without their touching the dashboard.
UsageDashboard::~UsageDashboard() {
    stop_.request_stop();
}

UsageDashboard::Fetch UsageDashboard::fetchWith(const UsageClient& client) {
    // The client is captured by value, so the caller's object may go away. The copy still refers
    // to the same HTTP client and clock.
    return [client](UsageProvider provider, const QString& credential, std::stop_token stop) {
        return client.fetch(provider, credential, std::move(stop));
    };
}

void UsageDashboard::refresh(const QString& selectedModelID) {
    // The number rises before anything else, so callbacks of the previous refresh already count as
    // outdated when they arrive.
    const quint64 generation = ++generation_;
    stop_.request_stop();
    // A stop source that has been stopped stays stopped, so the new fetches need a fresh one. The
    // old tasks keep their tokens for the old source.
    stop_ = std::stop_source();
    // Callbacks of the older refresh return before they reach the counter, so the fetches they
    // stood for must be dropped from it here.
    outstanding_ = 0;
    refreshing_ = true;
    // A keyring read may wait for an unlock prompt: never on the main thread.
    Keychain& keychain = services_.keychain;
    // The task captures the keychain and not the dashboard. A key read already under way is not
    // stopped; its answer is discarded by the generation check.
    runInBackground<KeyReads>(
        this, [&keychain] { return readKeys(keychain); },
        [this, generation, selectedModelID](KeyReads keys) {
            if (generation == generation_) showCards(generation, selectedModelID, keys);
        },
        keychain.lane());
}

UsageDashboard::KeyReads UsageDashboard::readKeys(Keychain& keychain) {
    KeyReads reads;
    const auto read = [&](const QString& account) {
        const Keychain::Read answer = keychain.get(account);
        // An unavailable account is noted and the loop goes on, so the other providers still get
        // their cards. Only a found key is stored; in any other case the lookup later yields an
        // empty text.
        if (answer.status == Keychain::Status::unavailable) reads.unavailable = true;
        if (answer.status == Keychain::Status::found) reads.keys.insert(account, answer.key);
    };
    for (UsageProvider provider : UsageProviders::allCases) {
        read(keychainAccount(provider));
        if (const std::optional<QString> admin = adminKeyAccount(provider)) read(*admin);
    }
    return reads;
}

void UsageDashboard::showCards(quint64 generation, const QString& selectedModelID, const KeyReads& keys) {
    // An id the catalog does not know falls back to the default model, so there is always an
    // active provider, though it may have no card.
    const STTProvider active =
        STTCatalog::model(selectedModelID).value_or(STTCatalog::defaultModel()).provider;
    const QMap<QString, UsageTotals> totals =
        services_.ledger.totals(UsageLedger::monthKey(services_.clock.now()));

    QList<Card> cards;
    QList<std::pair<UsageProvider, QString>> toFetch;
    for (UsageProvider provider : UsageProviders::allCases) {
        const QString apiKey = keys.key(keychainAccount(provider));
        const std::optional<QString> adminAccount = adminKeyAccount(provider);
        const QString adminKey = adminAccount ? keys.key(*adminAccount) : QString();
        // Without a stored key there is no card, even if the ledger holds usage for the provider.
        if (apiKey.isEmpty() && adminKey.isEmpty()) continue;

        std::optional<QString> credential;
        switch (access(provider)) {
        case UsageProviderAccess::apiKey:
            credential = apiKey;
            break;
        case UsageProviderAccess::adminKey:
            // An API key alone is not tried in place of the admin key: the card appears with its
            // local rows and needsAdminKey set, and nothing is fetched.
            if (!adminKey.isEmpty()) credential = adminKey;
            break;
        case UsageProviderAccess::unavailable:
            break;
        }
        if (credential) toFetch.append({provider, *credential});

        Card card;
        card.provider = provider;
        // The two sides are different enum types, so they are matched by their raw values.
        card.isActive = rawValue(provider) == rawValue(active);
        card.needsAdminKey = access(provider) == UsageProviderAccess::adminKey && adminKey.isEmpty();
        card.account = credential ? AccountState::loading() : AccountState::none();
        card.localRows = localRows(provider, totals);
        cards.append(card);
    }
    const auto first =
        std::find_if(cards.begin(), cards.end(), [](const Card& card) { return card.isActive; });
    // Rotating this range moves the active card to the front and keeps the others in order: A, B,
    // C with C active becomes C, A, B.
    if (first != cards.end()) std::rotate(cards.begin(), first, std::next(first));

    // The cards are in place before any fetch starts, since apply() looks for the provider's card
    // to write into.
    cards_ = cards;
    emit cardsChanged();
    const KeyringState keyring = keys.unavailable ? KeyringState::unavailable : KeyringState::available;
    if (keyring != keyring_) {
        keyring_ = keyring;
        emit keyringChanged();
    }

    // With no fetch there is no callback to count down, so the refresh has to be ended here.
    if (toFetch.isEmpty()) return finish();
    // The full count is set before the first task starts, so an early result cannot bring it to
    // zero while others have yet to begin.
    outstanding_ = int(toFetch.size());
    const std::stop_token stop = stop_.get_token();
    for (const auto& [provider, credential] : toFetch) {
        runInBackground<Outcome>(
            this,
            [fetch = services_.fetch, provider, credential, stop] {
                return outcomeOf(fetch, provider, credential, stop);
            },
            [this, generation, provider](Outcome outcome) {
                // A stopped or superseded refresh never writes into newer cards.
                if (generation != generation_) return;
                if (!outcome.cancelled) apply(provider, outcome.account);
                // Cancelled outcomes are counted too; otherwise the counter would not reach zero
                // and the refresh would not end.
                if (--outstanding_ == 0) finish();
            });
    }
}

// Runs on a worker and turns exceptions into values, so that one provider's failure stays on its
// own card.
UsageDashboard::Outcome UsageDashboard::outcomeOf(const Fetch& fetch, UsageProvider provider,
                                                  const QString& credential, std::stop_token stop) {
    try {
        return {false, AccountState::loaded(fetch(provider, credential, stop))};
    } catch (const std::exception& error) {
        if (UsageClient::isCancellation(std::current_exception())) return {true, {}};
        return {false, AccountState::failed(describe(error, provider))};
    }
}

void UsageDashboard::apply(UsageProvider provider, const AccountState& account) {
    // A provider has at most one card, so the search ends at the first match; without a match
    // nothing is changed or signalled.
    for (Card& card : cards_) {
        if (card.provider != provider) continue;
        card.account = account;
        emit cardsChanged();
        return;
    }
}

void UsageDashboard::finish() {
    // Cleared before the signal, so a slot that asks isRefreshing() gets false.
    refreshing_ = false;
    emit refreshFinished();
}

QList<AccountUsage::Row> UsageDashboard::localRows(UsageProvider provider,
                                                   const QMap<QString, UsageTotals>& totals) {
    // The slash belongs to the prefix: without it, a provider named "abc" would also claim the
    // keys of one named "abcd".
    const QString prefix = rawValue(provider) + QLatin1Char('/');
    QList<AccountUsage::Row> rows;
    for (auto entry = totals.begin(); entry != totals.end(); ++entry) {
        const QString& key = entry.key();
        if (!key.startsWith(prefix)) continue;
        const UsageTotals& used = entry.value();
        const std::optional<STTModel> speech = STTCatalog::model(key);

        AccountUsage::Row row;
        // Recorded seconds mark the entry as dictation, whatever its token counts are. Entries
        // with neither seconds nor tokens show just their number of requests.
        if (used.seconds > 0) {
            row.value = dictationsValue(used);
            // The cost is an estimate from the catalog's hourly price: 1800 seconds at 0.04 per
            // hour give 0.02. A model the catalog does not know gets no estimate.
            if (speech)
                row.detail =
                    QStringLiteral("≈ ") + UsageFormat::money(used.seconds * speech->pricePerHour / 3600);
        } else if (used.inputTokens < 1 && used.outputTokens < 1) {
            row.value = UsageFormat::count(used.requests) + QStringLiteral(" requests");
        } else {
            row.value = cleanupsValue(used);
        }
        if (speech)
            row.label = speech->displayName;
        else if (const std::optional<CleanupModel> cleanup = CleanupCatalog::model(key))
            row.label = cleanup->displayName;
        else
            row.label = key.mid(prefix.size());
        rows.append(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const AccountUsage::Row& a, const AccountUsage::Row& b) {
        return codePointLess(a.label, b.label);
    });
    return rows;
}

} // namespace lark
