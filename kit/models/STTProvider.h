#pragma once

#include "kit/storage/RawValues.h"

#include <QString>

#include <array>

namespace lark {

// The speech-to-text services a take can go to.
enum class STTProvider { groq, openai, elevenlabs, deepgram };

template <> struct RawValues<STTProvider> {
    static constexpr std::pair<STTProvider, std::string_view> table[] = {
        {STTProvider::groq, "groq"},
        {STTProvider::openai, "openai"},
        {STTProvider::elevenlabs, "elevenlabs"},
        {STTProvider::deepgram, "deepgram"},
    };
};

namespace STTProviders {
inline constexpr std::array<STTProvider, 4> allCases{STTProvider::groq, STTProvider::openai,
                                                     STTProvider::elevenlabs, STTProvider::deepgram};
} // namespace STTProviders

QString displayName(STTProvider provider);
// The keyring account of the provider's API key: the raw value followed by "-api-key".
QString keychainAccount(STTProvider provider);
// The placeholder of the provider's API-key field.
QString keyHint(STTProvider provider);

} // namespace lark
