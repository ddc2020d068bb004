#include "kit/models/CleanupModel.h"

namespace lark {

QString displayName(CleanupModel::Provider provider) {
    switch (provider) {
    case CleanupModel::Provider::anthropic:
        return QStringLiteral("Anthropic");
    case CleanupModel::Provider::groq:
        return QStringLiteral("Groq");
    case CleanupModel::Provider::openai:
        return QStringLiteral("OpenAI");
    }
    return {};
}

QString keychainAccount(CleanupModel::Provider provider) {
    return rawValue(provider) + QStringLiteral("-api-key");
}

QString keyHint(CleanupModel::Provider provider) {
    switch (provider) {
    case CleanupModel::Provider::anthropic:
        return QStringLiteral("sk-ant-…  (console.anthropic.com → API Keys)");
    case CleanupModel::Provider::groq:
        return QStringLiteral("gsk_…  (console.groq.com/keys)");
    case CleanupModel::Provider::openai:
        return QStringLiteral("sk-…  (platform.openai.com/api-keys)");
    }
    return {};
}

std::optional<CleanupModel> CleanupModel::fromCatalogEntry(const CatalogEntry& entry) {
    if (entry.status == ModelStatus::retired) return std::nullopt;
    const std::optional<Provider> provider = fromRawValue<Provider>(entry.provider);
    if (!provider) return std::nullopt;
    return CleanupModel{*provider, entry.modelID, entry.name.value_or(entry.modelID),
                        entry.note.value_or(QString()), entry.request};
}

} // namespace lark
