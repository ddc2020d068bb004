#pragma once

#include "kit/models/STTProvider.h"

#include <QList>
#include <QString>

namespace lark {

// One provider as onboarding offers it: a sentence about it and its page for making API keys.
struct ProviderChoice {
    STTProvider provider;
    QString blurb;
    QString keyPage;
};

// The four providers in the order onboarding lists them: Groq, ElevenLabs, Deepgram, OpenAI.
const QList<ProviderChoice>& providerChoices();

} // namespace lark
