/*
 * Turns exceptions, sync refusals and timings into short texts for the user or the log.
 * friendlyError and keyTestError go by the exception's dynamic type: an HTTP failure is sorted by
 * its status and worded for a dictation or for a key test, a transport failure has its own
 * wording, and the rest fall back to describe. The banner functions take a finished sentence and
 * append what becomes of the take. No function changes shared state, so they can be called in any
 * order.
 */
#include "app/controller/FailureTexts.h"

#include "kit/net/TransportError.h"
#include "kit/storage/NumberFormat.h"
#include "kit/transcription/STTError.h"

#include <curl/curl.h>

namespace lark::FailureTexts {

namespace {

// What a failed transfer tells the user, read from libcurl's result code.
enum class TransferFailure { timedOut, connectionLost, other };

// The code arrives as a plain int and is cast so that the labels can be libcurl's own names. A
// reply that never came or stopped halfway counts as a lost connection, just like a failed send or
// receive.
TransferFailure transferFailure(int curlCode) {
    switch (CURLcode(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT:
        return TransferFailure::timedOut;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return TransferFailure::connectionLost;
    default: // cannot connect, cannot find the host, the secure connection failed, and the rest
        return TransferFailure::other;
    }
}

// What an HTTP status says about the request, for the dictation's and the key test's sentences.
enum class Refusal { key, slow, busy, serverTrouble, other };

// The client-error codes with a meaning of their own are picked out one by one, while the 5xx
// codes are taken as a range: 503 gives serverTrouble, 404 and 600 give other.
Refusal refusal(int status) {
    if (status == 401 || status == 403) return Refusal::key;
    if (status == 408) return Refusal::slow;
    if (status == 429) return Refusal::busy;
    if (status >= 500 && status <= 599) return Refusal::serverTrouble;
    return Refusal::other;
}

QString httpText(int status, const QString& provider) {
    const QString number = QString::number(status);
    switch (refusal(status)) {
    case Refusal::key:
        return provider + " didn't accept the API key (check Settings → Models)";
    case Refusal::slow:
        return provider + " took too long to answer";
    case Refusal::busy:
        return provider + " is busy right now";
    case Refusal::serverTrouble:
        return provider + " is having problems (error " + number + ")";
    // There is no default label, so a compiler that checks enum switches can point out a Refusal
    // added later without a sentence. A 404 leaves the switch here and gets the general sentence
    // with its number.
    case Refusal::other:
        break;
    }
    return provider + " refused the recording (error " + number + ")";
}

// Uses the same status groups as httpText, but speaks of the key instead of a recording and mostly
// adds what to do next.
QString keyTestHTTPText(int status, const QString& provider) {
    const QString number = QString::number(status);
    switch (refusal(status)) {
    case Refusal::key:
        return provider + " refused this key — check that you copied all of it";
    case Refusal::slow:
        return provider + " took too long to answer — try again";
    case Refusal::busy:
        return provider + " is busy — try again in a minute";
    case Refusal::serverTrouble:
        return provider + " is having problems (error " + number + ") — try again in a few minutes";
    case Refusal::other:
        break;
    }
    return provider + " couldn't check this key (error " + number + ")";
}

QString transportText(const TransportError& error, const QString& provider, Connectivity connectivity) {
    // The curl code is only consulted for the transfer kind, so this test has to come before the
    // switch.
    if (error.kind() != TransportError::Kind::transfer) return "Couldn't reach " + provider;
    // Being offline outranks the curl code: a timeout without a network reads "No internet
    // connection", not that the provider was slow.
    if (connectivity == Connectivity::notConnected) return QStringLiteral("No internet connection");
    switch (transferFailure(error.curlCode())) {
    case TransferFailure::timedOut:
        return provider + " took too long to answer";
    case TransferFailure::connectionLost:
        return QStringLiteral("The connection dropped");
    case TransferFailure::other:
        break;
    }
    return "Couldn't reach " + provider;
}

// The banner's sentences after the failure's own, which may end in a full stop already.
QString followedBy(const QString& message, const QString& sentences) {
    // One full stop is taken off before ". " is added, so "It failed" and "It failed." both
    // continue as "It failed. Your dictation…".
    return (message.endsWith('.') ? message.chopped(1) : message) + ". " + sentences;
}

// Ends in a space because both banners append their next sentence directly to it.
const QString notSaved =
    QStringLiteral("Your dictation couldn't be saved: free some disk space and keep Wordlark open. ");

} // namespace

QString describe(const std::exception& error) {
    // The pointer form of dynamic_cast gives null for another type instead of throwing, so what()
    // remains the fallback.
    if (const auto* stt = dynamic_cast<const STTError*>(&error)) return stt->errorDescription();
    return QString::fromUtf8(error.what());
}

QString friendlyError(const std::exception& error, STTProvider provider, Connectivity connectivity) {
    const QString name = displayName(provider);
    // Only the http kind is worded from its status; an STTError of another kind goes on to the
    // checks below.
    if (const auto* stt = dynamic_cast<const STTError*>(&error); stt && stt->kind() == STTError::Kind::http)
        return httpText(stt->status(), name);
    if (const auto* transport = dynamic_cast<const TransportError*>(&error))
        return transportText(*transport, name, connectivity);
    return describe(error);
}

QString keyTestError(const std::exception& error, STTProvider provider) {
    const QString name = displayName(provider);
    if (const auto* stt = dynamic_cast<const STTError*>(&error); stt && stt->kind() == STTError::Kind::http)
        return keyTestHTTPText(stt->status(), name);
    // A key test is given no connectivity state, so the transport error words its own sentence
    // from the provider's name.
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) return transport->sentence(name);
    return describe(error);
}

QString forNextPass(const QString& message, bool saved) {
    return followedBy(message, saved ? QStringLiteral("Your dictation is saved and will be retried after "
                                                      "the next dictation that works.")
                                     : notSaved + "It will be retried after the next dictation that works.");
}

// The wait is placed in mid-sentence and gets its full stop here, so it must come without one: "5
// seconds" gives "trying again in 5 seconds."
QString retryingIn(const QString& message, const QString& wait, bool saved) {
    return followedBy(message, saved ? "Your dictation is saved; trying again in " + wait + "."
                                     : notSaved + "Trying again in " + wait + ".");
}

// Has no closing full stop; followedBy supplies it when this text is used as a banner's message.
QString keyringUnavailable(STTProvider provider) {
    return "The keyring is locked or not available, so the " + displayName(provider) +
           " API key couldn't be read";
}

QString syncPaused(CloudStore::Refusal reason) {
    switch (reason) {
    case CloudStore::Refusal::readOnly:
        return QStringLiteral("Sync paused — the sync folder is read-only");
    case CloudStore::Refusal::full:
        return QStringLiteral("Sync paused — the sync folder's disk is full");
    // A failing folder has no specific cause to name, so it takes the general sentence after the
    // switch.
    case CloudStore::Refusal::failing:
        break;
    }
    return QStringLiteral("Sync paused — the sync folder can't be written");
}

QString timingText(double transcriptionSeconds, double pipelineSeconds) {
    return "timing=[stt " + NumberFormat::fixed(transcriptionSeconds, 2) + "s pipeline " +
           NumberFormat::fixed(pipelineSeconds, 2) + "s]";
}

} // namespace lark::FailureTexts
