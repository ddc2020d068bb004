#pragma once

#include "app/platform/NetworkStatus.h"
#include "kit/models/STTProvider.h"

#include <QString>

#include <exception>

// The short sentences the status line and the retry banners show for a failed transcription, and
// the timing part of a take's debug-log line.
namespace lark::FailureTexts {

// The user-facing text of `error`, naming `provider`. "No internet connection" only when the
// desktop's network service says so (`connectivity`); an unknown state never claims it.
QString friendlyError(const std::exception& error, STTProvider provider, Connectivity connectivity);

// The ends of the retry banners: a take kept for the next retry pass, and one retried after a wait
// ("5 seconds", "a minute").
inline const QString savedForNextPass =
    QStringLiteral(". Your dictation is saved and will be retried after the next dictation that works.");
QString savedRetryingIn(const QString& wait);

// A take whose API key could not be read: the keyring is locked, or there is none to ask.
QString keyringUnavailable(STTProvider provider);

// "timing=[stt 1.24s pipeline 0.08s]"
QString timingText(double transcriptionSeconds, double pipelineSeconds);

// The error's own description: STTError's text, else what() read as UTF-8.
QString describe(const std::exception& error);

} // namespace lark::FailureTexts
