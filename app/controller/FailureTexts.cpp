#include "app/controller/FailureTexts.h"

#include "kit/net/TransportError.h"
#include "kit/storage/NumberFormat.h"
#include "kit/transcription/STTError.h"

#include <curl/curl.h>

namespace lark::FailureTexts {

namespace {

// What a failed transfer tells the user, read from libcurl's result code.
enum class TransferFailure { timedOut, connectionLost, other };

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

QString httpText(int status, const QString& provider) {
    const QString number = QString::number(status);
    if (status == 401 || status == 403)
        return provider + " didn't accept the API key (check Settings → Models)";
    if (status == 408) return provider + " took too long to answer";
    if (status == 429) return provider + " is busy right now";
    if (status >= 500 && status <= 599) return provider + " is having problems (error " + number + ")";
    return provider + " refused the recording (error " + number + ")";
}

QString transportText(const TransportError& error, const QString& provider, Connectivity connectivity) {
    if (error.kind() != TransportError::Kind::transfer) return "Couldn't reach " + provider;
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
    return (message.endsWith('.') ? message.chopped(1) : message) + ". " + sentences;
}

const QString notSaved =
    QStringLiteral("Your dictation couldn't be saved: free some disk space and keep Wordlark open. ");

} // namespace

QString describe(const std::exception& error) {
    if (const auto* stt = dynamic_cast<const STTError*>(&error)) return stt->errorDescription();
    return QString::fromUtf8(error.what());
}

QString friendlyError(const std::exception& error, STTProvider provider, Connectivity connectivity) {
    const QString name = displayName(provider);
    if (const auto* stt = dynamic_cast<const STTError*>(&error); stt && stt->kind() == STTError::Kind::http)
        return httpText(stt->status(), name);
    if (const auto* transport = dynamic_cast<const TransportError*>(&error))
        return transportText(*transport, name, connectivity);
    return describe(error);
}

QString forNextPass(const QString& message, bool saved) {
    return followedBy(message, saved ? QStringLiteral("Your dictation is saved and will be retried after "
                                                      "the next dictation that works.")
                                     : notSaved + "It will be retried after the next dictation that works.");
}

QString retryingIn(const QString& message, const QString& wait, bool saved) {
    return followedBy(message, saved ? "Your dictation is saved; trying again in " + wait + "."
                                     : notSaved + "Trying again in " + wait + ".");
}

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
