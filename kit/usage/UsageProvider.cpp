#include "kit/usage/UsageProvider.h"

namespace lark {

QString displayName(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::groq:
        return QStringLiteral("Groq");
    case UsageProvider::openai:
        return QStringLiteral("OpenAI");
    case UsageProvider::elevenlabs:
        return QStringLiteral("ElevenLabs");
    case UsageProvider::deepgram:
        return QStringLiteral("Deepgram");
    case UsageProvider::anthropic:
        return QStringLiteral("Anthropic");
    }
    return {};
}

QString keychainAccount(UsageProvider provider) {
    return rawValue(provider) + QStringLiteral("-api-key");
}

UsageProviderAccess access(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::groq:
        return UsageProviderAccess::unavailable;
    case UsageProvider::openai:
    case UsageProvider::anthropic:
        return UsageProviderAccess::adminKey;
    case UsageProvider::elevenlabs:
    case UsageProvider::deepgram:
        return UsageProviderAccess::apiKey;
    }
    return UsageProviderAccess::unavailable;
}

std::optional<QString> adminKeyAccount(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::openai:
        return QStringLiteral("openai-admin-api-key");
    case UsageProvider::anthropic:
        return QStringLiteral("anthropic-admin-api-key");
    default:
        return std::nullopt;
    }
}

QString adminKeyPlaceholder(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::openai:
        return QStringLiteral("sk-admin-…  (platform.openai.com → Organization → Admin keys)");
    case UsageProvider::anthropic:
        return QStringLiteral("sk-ant-admin…  (console.anthropic.com → Admin keys)");
    default:
        return {};
    }
}

QString note(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::groq:
        return QStringLiteral("Groq has no usage API, so only dictations from this device can be counted. "
                              "Full account usage is on the web dashboard.");
    case UsageProvider::openai:
        return QStringLiteral("OpenAI only reports account usage to an organization admin key, not a regular "
                              "API key. Add one to see account-wide numbers, or check the web dashboard.");
    case UsageProvider::anthropic:
        return QStringLiteral("Anthropic only reports account usage to an organization admin key — "
                              "individual accounts can't create one. The web console shows full usage.");
    default:
        return {};
    }
}

QUrl dashboardURL(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::groq:
        return QUrl(QStringLiteral("https://console.groq.com/dashboard/usage"));
    case UsageProvider::openai:
        return QUrl(QStringLiteral("https://platform.openai.com/usage"));
    case UsageProvider::elevenlabs:
        return QUrl(QStringLiteral("https://elevenlabs.io/app/usage"));
    case UsageProvider::deepgram:
        return QUrl(QStringLiteral("https://console.deepgram.com/"));
    case UsageProvider::anthropic:
        return QUrl(QStringLiteral("https://console.anthropic.com/settings/usage"));
    }
    return {};
}

} // namespace lark
