/*
 * Maps each speech provider to its display name, key account and key hint.
 */
#include "kit/models/STTProvider.h"

namespace lark {

QString displayName(STTProvider provider) {
    switch (provider) {
    case STTProvider::groq:
        return QStringLiteral("Groq");
    case STTProvider::openai:
        return QStringLiteral("OpenAI");
    case STTProvider::elevenlabs:
        return QStringLiteral("ElevenLabs");
    case STTProvider::deepgram:
        return QStringLiteral("Deepgram");
    }
    // Reached only by a value outside the enumeration; a new provider needs a case here and in
    // keyHint().
    return {};
}

QString keychainAccount(STTProvider provider) {
    // Groq gives "groq-api-key". Changing a raw value would also change the account, so a key
    // stored under the old one would no longer be found.
    return rawValue(provider) + QStringLiteral("-api-key");
}

QString keyHint(STTProvider provider) {
    switch (provider) {
    case STTProvider::groq:
        return QStringLiteral("gsk_…  (console.groq.com/keys)");
    case STTProvider::openai:
        return QStringLiteral("sk-…  (platform.openai.com/api-keys)");
    case STTProvider::elevenlabs:
        return QStringLiteral("sk_…  (elevenlabs.io → Profile → API Keys)");
    case STTProvider::deepgram:
        return QStringLiteral("(console.deepgram.com → API Keys)");
    }
    return {};
}

} // namespace lark
