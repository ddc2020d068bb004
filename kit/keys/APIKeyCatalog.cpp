/*
 * Lists the key fields of the settings and tells what a field's key is used for under the chosen
 * models. Slots and models are matched by keychain account, not by provider, since speech and
 * cleanup providers are different types.
 */
#include "kit/keys/APIKeyCatalog.h"

#include "kit/models/CleanupCatalog.h"
#include "kit/models/STTCatalog.h"

namespace lark::APIKeyCatalog {

const QList<APIKeySlot>& keySlots() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<APIKeySlot> all = [] {
        QList<APIKeySlot> made;
        const auto add = [&](auto provider) {
            made.append(
                {rawValue(provider), displayName(provider), keychainAccount(provider), keyHint(provider)});
        };
        for (STTProvider provider : STTProviders::allCases)
            add(provider);
        add(CleanupModel::Provider::anthropic);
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
    // The cleanup model counts only in this mode; in any other, its key is not reported as used
    // for cleanup.
    if (falseStartMode == FalseStartMode::ai) {
        const std::optional<CleanupModel> cleanup = CleanupCatalog::model(cleanupModelID);
        if (cleanup && keychainAccount(cleanup->provider) == slot.keychainAccount)
            uses << QStringLiteral("cleanup");
    }
    // One account serving both models gives "Used for transcription + cleanup".
    if (uses.isEmpty()) return std::nullopt;
    return QStringLiteral("Used for ") + uses.join(QStringLiteral(" + "));
}

} // namespace lark::APIKeyCatalog
