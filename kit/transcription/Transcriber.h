#pragma once

#include "kit/models/STTModel.h"
#include "kit/net/HttpClient.h"
#include "kit/transcription/TranscriptionRequest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>

namespace lark {

class UsageLedger;

// Sends one take to the speech-to-text API of the model's provider and returns the transcript, with
// one retry after a transient failure. Blocking: call it off the main thread. Throws STTError
// (http, badResponse) and TransportError.
class Transcriber {
public:
    // What one request builder produces; the sender puts `body` into the request.
    struct Built {
        HttpRequest urlRequest;
        QByteArray body;
    };

    struct Options {
        // No bytes for this long fails an attempt; the whole exchange may take totalTimeout.
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
        std::chrono::milliseconds totalTimeout{std::chrono::seconds(120)};
        std::chrono::milliseconds retryDelay{600};
        // Waits on a monotonic clock; tests record the wait instead.
        std::function<void(std::chrono::milliseconds)> wait;
    };

    // `ledger` lives on the main thread; usage is posted there and not awaited. It may be null when
    // nothing is recorded.
    Transcriber(HttpClient& http, UsageLedger* ledger, Options options);
    Transcriber(HttpClient& http, UsageLedger* ledger);

    QString transcribe(const TranscriptionRequest& request, const STTModel& model, const QString& apiKey,
                       bool recordUsage = true);

    // The key test: half a second of silence (16 kHz mono, 16-bit) sent with `apiKey` through the
    // same request path as a dictation, one retry after a transient failure included; returns
    // normally when the provider took the key and answered with a transcript. The transcript is
    // dropped and no usage is recorded.
    void testKey(const STTModel& model, const QString& apiKey);

    // Whether a failed request is worth one more attempt: HTTP 408, 429 and 5xx, and passing network
    // trouble (time-outs, refused or lost connections, name resolution, TLS handshake).
    static bool isTransient(const std::exception& error);

    // Request builders, by provider.
    Built makeRequest(const TranscriptionRequest& request, const STTModel& model,
                      const QString& apiKey) const;
    Built buildOpenAICompatible(const TranscriptionRequest& request, const STTModel& model,
                                const QString& apiKey) const;
    Built buildElevenLabs(const TranscriptionRequest& request, const STTModel& model,
                          const QString& apiKey) const;
    Built buildDeepgram(const TranscriptionRequest& request, const STTModel& model,
                        const QString& apiKey) const;

    // Multipart pieces.
    static void appendField(QByteArray& body, const QByteArray& boundary, const QString& name,
                            const QString& value);
    static void appendFilePart(QByteArray& body, const QByteArray& boundary, const QString& name,
                               const QString& fileName, const QString& contentType, const QByteArray& data);
    static void finishBody(QByteArray& body, const QByteArray& boundary);

    // The ElevenLabs key terms of a glossary: the first 100 terms looked at, cleaned, the unfit dropped.
    static QStringList elevenLabsKeyterms(const QStringList& glossary);

    // The transcript of a provider's answer; STTError::badResponse when it is not the expected JSON.
    static QString parse(STTProvider provider, const QByteArray& body);

    QByteArray send(const Built& built, const QString& apiKey) const;
    QByteArray sendWithRetry(const Built& built, const QString& apiKey) const;

private:
    QString run(const TranscriptionRequest& request, const STTModel& model, const QString& apiKey) const;
    void recordUsage(const STTModel& model, qsizetype audioBytes) const;
    HttpRequest baseRequest(const QString& url) const;

    HttpClient& http_;
    UsageLedger* ledger_;
    Options options_;
};

} // namespace lark
