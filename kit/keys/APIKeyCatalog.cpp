#include "kit/keys/APIKeyCatalog.h"

#include "kit/models/CleanupModel.h"
#include "kit/models/ModelCatalog.h"
#include "kit/models/STTCatalog.h"

namespace lark::APIKeyCatalog {

const QList<APIKeySlot>& keySlots() {
    static const QList<APIKeySlot> all = [] {
        QList<APIKeySlot> made;
        for (STTProvider provider : STTProviders::allCases)
            made.append(
                {rawValue(provider), displayName(provider), keychainAccount(provider), keyHint(provider)});
        const auto anthropic = CleanupModel::Provider::anthropic;
        made.append(
            {rawValue(anthropic), displayName(anthropic), keychainAccount(anthropic), keyHint(anthropic)});
        return made;
    }();
    return all;
}

QStringList allAccounts() {
    QStringList accounts;
    for (const APIKeySlot& slot : keySlots())
        accounts << slot.keychainAccount;
    return accounts;
}

std::optional<QString> usage(const APIKeySlot& slot, const QString& speechModelID,
                             FalseStartMode falseStartMode, const QString& cleanupModelID) {
    QStringList uses;
    if (const std::optional<STTModel> speech = STTCatalog::model(speechModelID);
        speech && keychainAccount(speech->provider) == slot.keychainAccount)
        uses << QStringLiteral("transcription");
    if (falseStartMode == FalseStartMode::ai) {
        const std::optional<CatalogEntry> entry = ModelCatalog::cleanup().resolve(cleanupModelID);
        const std::optional<CleanupModel> cleanup =
            entry ? CleanupModel::fromCatalogEntry(*entry) : std::nullopt;
        if (cleanup && keychainAccount(cleanup->provider) == slot.keychainAccount)
            uses << QStringLiteral("cleanup");
    }
    if (uses.isEmpty()) return std::nullopt;
    return QStringLiteral("Used for ") + uses.join(QStringLiteral(" + "));
}

} // namespace lark::APIKeyCatalog
