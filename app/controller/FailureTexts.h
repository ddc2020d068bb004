#pragma once

#include "app/platform/NetworkStatus.h"
#include "kit/models/STTProvider.h"
#include "kit/platform/CloudStore.h"

#include <QString>

#include <exception>

// The short sentences the status line and the retry banners show for a failed transcription, and
// the timing part of a take's debug-log line.
namespace lark::FailureTexts {

// The user-facing text of `error`, naming `provider`. "No internet connection" only when the
// desktop's network service says so (`connectivity`); an unknown state never claims it.
QString friendlyError(const std::exception& error, STTProvider provider, Connectivity connectivity);

// What a key test that failed tells the user, naming `provider`: what the answer means for the key
// ("Groq refused this key — check that you copied all of it"), never the provider's own text.
QString keyTestError(const std::exception& error, STTProvider provider);

// The retry banners: a failure's sentence followed by what becomes of the take, kept for the next
// retry pass or retried after a wait ("5 seconds", "a minute"). A take that could not be written
// (`saved` false) lives only in memory, and the banner says what the user can do about it.
QString forNextPass(const QString& message, bool saved = true);
QString retryingIn(const QString& message, const QString& wait, bool saved = true);

// A dictation that could be written nowhere: the pending take and the history both failed.
inline const QString unsavedStatus = QStringLiteral("Couldn't save the dictation — free some disk space");
inline const QString unsavedBanner = QStringLiteral(
    "Your dictation couldn't be saved: free some disk space and keep Wordlark open until it is.");

// A take whose API key could not be read: the keyring is locked, or there is none to ask.
QString keyringUnavailable(STTProvider provider);

// The sync folder takes no writes: the status says why; the changes stay on this computer until it does.
QString syncPaused(CloudStore::Refusal reason);

// "timing=[stt 1.24s pipeline 0.08s]"
QString timingText(double transcriptionSeconds, double pipelineSeconds);

// The error's own description: STTError's text, else what() read as UTF-8.
QString describe(const std::exception& error);

} // namespace lark::FailureTexts
