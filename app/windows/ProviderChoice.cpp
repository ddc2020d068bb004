/*
 * Holds the fixed list of providers that onboarding offers, each with its blurb and the page where
 * a key is made.
 */
#include "app/windows/ProviderChoice.h"

namespace lark {

const QList<ProviderChoice>& providerChoices() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order of the list.
    static const QList<ProviderChoice> choices{
        {STTProvider::groq,
         QStringLiteral(
             "Whisper models on Groq's fast chips. Cheapest by far; free tier to start. (No relation "
             "to Brant's Grok.)"),
         QStringLiteral("https://console.groq.com/keys")},
        {STTProvider::elevenlabs,
         QString::fromUtf8("Scribe \u2014 tops the accuracy benchmarks. Free tier to start."),
         QStringLiteral("https://elevenlabs.io/app/settings/api-keys")},
        {STTProvider::deepgram,
         QString::fromUtf8("Nova-3 \u2014 fast and accurate. New accounts get $200 in free credit."),
         QStringLiteral("https://console.deepgram.com/")},
        {STTProvider::openai,
         QStringLiteral("GPT-4o transcription models. Handy if you already have an OpenAI key."),
         QStringLiteral("https://platform.openai.com/api-keys")},
    };
    return choices;
}

} // namespace lark
