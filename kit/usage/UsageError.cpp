#include "kit/usage/UsageError.h"

namespace lark {

UsageError::UsageError(Kind kind, UsageProvider provider)
    : kind_(kind)
    , provider_(provider) {
    what_ = errorDescription().toStdString();
}

UsageError UsageError::keyLacksUsagePermission(UsageProvider provider) {
    return UsageError(Kind::keyLacksUsagePermission, provider);
}

QString UsageError::errorDescription() const {
    switch (provider_) {
    case UsageProvider::elevenlabs:
        return QStringLiteral("This ElevenLabs key was created without account permissions. Edit the key on "
                              "the web dashboard (API Keys) and enable “User: Read” and “Usage: Read” — "
                              "dictation itself doesn't need them.");
    case UsageProvider::deepgram:
        return QStringLiteral("This Deepgram key's role can't read usage. Create a key with the Member role "
                              "(the console default) instead of a restricted scope.");
    default:
        return QStringLiteral("This ") + displayName(provider_) +
               QStringLiteral(" key isn't allowed to read the account's usage.");
    }
}

} // namespace lark
