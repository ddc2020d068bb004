#pragma once

#include "kit/storage/RawValues.h"

#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace lark {

// The providers whose usage the Usage section shows, in the order the dashboard considers them.
enum class UsageProvider { groq, openai, elevenlabs, deepgram, anthropic };

template <> struct RawValues<UsageProvider> {
    static constexpr std::pair<UsageProvider, std::string_view> table[] = {
        {UsageProvider::groq, "groq"},
        {UsageProvider::openai, "openai"},
        {UsageProvider::elevenlabs, "elevenlabs"},
        {UsageProvider::deepgram, "deepgram"},
        {UsageProvider::anthropic, "anthropic"},
    };
};

namespace UsageProviders {
inline constexpr std::array<UsageProvider, 5> allCases{UsageProvider::groq, UsageProvider::openai,
                                                       UsageProvider::elevenlabs, UsageProvider::deepgram,
                                                       UsageProvider::anthropic};
} // namespace UsageProviders

// How a provider's account usage can be read.
enum class UsageProviderAccess {
    apiKey,     // with the API key dictation already uses
    adminKey,   // only with an organization admin key, stored apart
    unavailable // the provider has no usage interface
};

template <> struct RawValues<UsageProviderAccess> {
    static constexpr std::pair<UsageProviderAccess, std::string_view> table[] = {
        {UsageProviderAccess::apiKey, "apiKey"},
        {UsageProviderAccess::adminKey, "adminKey"},
        {UsageProviderAccess::unavailable, "unavailable"},
    };
};

QString displayName(UsageProvider provider);
// The keyring account of the provider's API key (the one transcription and cleanup use).
QString keychainAccount(UsageProvider provider);
UsageProviderAccess access(UsageProvider provider);
// The keyring account of the organization admin key, for the providers that need one.
std::optional<QString> adminKeyAccount(UsageProvider provider);
// The prompt of the admin-key field; empty for providers without admin key.
QString adminKeyPlaceholder(UsageProvider provider);
// Why a card has no account figures; empty for ElevenLabs and Deepgram.
QString note(UsageProvider provider);
// The provider's usage page on the web.
QUrl dashboardURL(UsageProvider provider);

} // namespace lark
