/*
 * Turns a WAV take into the HTTP request its provider expects, sends it and reads the transcript
 * out of the JSON answer. Dictation and key test share one path, run: makeRequest picks the
 * builder, sendWithRetry sends the built request at most twice, and parse accepts only the
 * expected shape. Failures travel as exceptions, so usage is recorded only once a transcript has
 * been parsed.
 */
#include "kit/transcription/Transcriber.h"

#include "kit/capture/WavTake.h"
#include "kit/net/ServiceAddresses.h"
#include "kit/net/TransportError.h"
#include "kit/platform/MainThread.h"
#include "kit/storage/JsonCoding.h"
#include "kit/storage/UsageLedger.h"
#include "kit/text/Graphemes.h"
#include "kit/text/Trimming.h"
#include "kit/transcription/STTError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <thread>

namespace lark {

namespace {

constexpr int maxGlossaryTerms = 100;
// Counted in graphemes after cleaning, and inclusive: 49 passes, 50 is dropped.
constexpr qsizetype maxKeytermLength = 49;
constexpr int maxKeytermWords = 5;

const QByteArray crlf = "\r\n";

// A fresh UUID for each body makes it practically impossible that the delimiter also occurs inside
// the audio or a field.
QByteArray newBoundary() {
    return "lark-" + JsonCoding::uuidText(QUuid::createUuid()).toLatin1();
}

QString address(Service service, const char* path) {
    return ServiceAddresses::baseURL(service).value_or(QString()) + QLatin1String(path);
}

QByteArray encodedQueryItem(const char* name, const QString& value) {
    // Everything but the unreserved characters is escaped, so "+" and "&" in a term arrive as written.
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

// A missing key gives an undefined value, which fails isString just as null or a number does, so
// callers see absence and a wrong type alike. An empty string still counts as text.
std::optional<QString> textField(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// Returns the transcript of the first alternative of the first channel; the others are checked for
// shape but not used.
QString deepgramTranscript(const QJsonObject& root) {
    const QJsonValue results = root.value("results");
    if (!results.isObject() || !results.toObject().value("channels").isArray()) throw STTError::badResponse();
    const QJsonArray channels = results.toObject().value("channels").toArray();
    // Every channel and alternative must have the expected shape, as a strict decoder demands.
    for (const QJsonValue channel : channels) {
        if (!channel.isObject() || !channel.toObject().value("alternatives").isArray())
            throw STTError::badResponse();
        for (const QJsonValue alternative : channel.toObject().value("alternatives").toArray())
            if (!alternative.isObject() || !textField(alternative.toObject(), "transcript"))
                throw STTError::badResponse();
    }
    // The loop accepts an empty channel list, so it is refused here, before first() needs an
    // element.
    if (channels.isEmpty()) throw STTError::badResponse();
    const QJsonArray alternatives = channels.first().toObject().value("alternatives").toArray();
    // The shape check also lets an empty alternatives array through, which would leave first()
    // without an element.
    if (alternatives.isEmpty()) throw STTError::badResponse();
    return alternatives.first().toObject().value("transcript").toString();
}

} // namespace

Transcriber::Transcriber(HttpClient& http, UsageLedger* ledger, Options options)
    : http_(http)
    , ledger_(ledger)
    , options_(std::move(options)) {
    // Calling an empty std::function throws, so a missing wait is filled in here and sendWithRetry
    // can call it unchecked.
    if (!options_.wait)
        options_.wait = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
}

Transcriber::Transcriber(HttpClient& http, UsageLedger* ledger)
    : Transcriber(http, ledger, Options{}) {}

// A missing key, an unreadable answer and statuses such as 400 or 401 are final, as is an
// exception of any type not tested here.
bool Transcriber::isTransient(const std::exception& error) {
    if (const auto* stt = dynamic_cast<const STTError*>(&error)) {
        if (stt->kind() != STTError::Kind::http) return false;
        const int status = stt->status();
        return status == 408 || status == 429 || (status >= 500 && status <= 599);
    }
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) return transport->isTransient();
    return false;
}

QString Transcriber::transcribe(const TranscriptionRequest& request, const STTModel& model,
                                const QString& apiKey, bool recordUsage) {
    const QString text = run(request, model, apiKey);
    // A failed run has thrown before this point, so it records nothing. The parameter hides the
    // method of the same name, hence this->.
    if (recordUsage) this->recordUsage(model, request.audio.size());
    return text;
}

void Transcriber::testKey(const STTModel& model, const QString& apiKey) {
    // Without glossary or language, only the key and the model are put to the test. An empty
    // transcript, a likely answer to silence, passes because parse accepts an empty string.
    run(TranscriptionRequest{silentWAV(0.5), {}, std::nullopt}, model, apiKey);
}

QString Transcriber::run(const TranscriptionRequest& request, const STTModel& model,
                         const QString& apiKey) const {
    // Built once, outside the retry, so both attempts carry the same bytes and the same boundary.
    const Built built = makeRequest(request, model, apiKey);
    return parse(model.provider, sendWithRetry(built, apiKey));
}

HttpRequest Transcriber::baseRequest(const QString& url) const {
    HttpRequest request;
    request.method = "POST";
    // The address arrives percent-encoded and is parsed as such, so an escaped "&" in a term
    // doesn't become a separator. Strict mode gives an invalid URL for malformed input instead of
    // repairing it.
    request.url = QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode);
    request.idleTimeout = options_.idleTimeout;
    request.totalTimeout = options_.totalTimeout;
    return request;
}

Transcriber::Built Transcriber::makeRequest(const TranscriptionRequest& request, const STTModel& model,
                                            const QString& apiKey) const {
    switch (model.provider) {
    case STTProvider::groq:
    case STTProvider::openai:
        return buildOpenAICompatible(request, model, apiKey);
    case STTProvider::elevenlabs:
        return buildElevenLabs(request, model, apiKey);
    case STTProvider::deepgram:
        return buildDeepgram(request, model, apiKey);
    }
    // Reached only by a provider value that no case above names.
    throw STTError::badResponse();
}

Transcriber::Built Transcriber::buildOpenAICompatible(const TranscriptionRequest& request,
                                                      const STTModel& model, const QString& apiKey) const {
    const QString url = model.provider == STTProvider::groq
                            ? address(Service::groq, "/openai/v1/audio/transcriptions")
                            : address(Service::openai, "/v1/audio/transcriptions");
    // One boundary must serve the parts, the closing line and the Content-Type header, or the
    // server can't split the body.
    const QByteArray boundary = newBoundary();
    QByteArray body;
    appendFilePart(body, boundary, "file", "audio.wav", "audio/wav", request.audio);
    appendField(body, boundary, "model", model.modelID);
    appendField(body, boundary, "response_format", "json");
    if (request.language) appendField(body, boundary, "language", *request.language);
    // The terms Qt and ICU give "Glossary: Qt, ICU."; an empty glossary adds no prompt field at
    // all. The term limit is not applied here.
    if (model.glossary == GlossaryBiasing::prompt && !request.glossary.isEmpty())
        appendField(body, boundary, "prompt",
                    QStringLiteral("Glossary: ") + request.glossary.join(QStringLiteral(", ")) +
                        QLatin1Char('.'));
    finishBody(body, boundary);

    Built built{baseRequest(url), body};
    built.urlRequest.addHeader("Authorization", "Bearer " + apiKey.toUtf8());
    built.urlRequest.addHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    return built;
}

Transcriber::Built Transcriber::buildElevenLabs(const TranscriptionRequest& request, const STTModel& model,
                                                const QString& apiKey) const {
    const QByteArray boundary = newBoundary();
    QByteArray body;
    appendFilePart(body, boundary, "file", "audio.wav", "audio/wav", request.audio);
    appendField(body, boundary, "model_id", model.modelID);
    appendField(body, boundary, "tag_audio_events", "false");
    // Each term becomes a field of its own under the same repeated name.
    if (model.glossary == GlossaryBiasing::keyterms)
        for (const QString& term : elevenLabsKeyterms(request.glossary))
            appendField(body, boundary, "keyterms", term);
    if (request.language) appendField(body, boundary, "language_code", *request.language);
    finishBody(body, boundary);

    Built built{baseRequest(address(Service::elevenlabs, "/v1/speech-to-text")), body};
    built.urlRequest.addHeader("xi-api-key", apiKey.toUtf8());
    built.urlRequest.addHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    return built;
}

Transcriber::Built Transcriber::buildDeepgram(const TranscriptionRequest& request, const STTModel& model,
                                              const QString& apiKey) const {
    // The body is the bare WAV, so all settings travel in the query: the term "R&D" becomes
    // keyterm=R%26D.
    QList<QByteArray> query{encodedQueryItem("model", model.modelID),
                            encodedQueryItem("smart_format", "true")};
    if (request.language) query << encodedQueryItem("language", *request.language);
    if (model.glossary == GlossaryBiasing::keyterms)
        for (const QString& term : request.glossary.mid(0, maxGlossaryTerms))
            query << encodedQueryItem("keyterm", term);
    // Percent-encoding leaves only ASCII, so reading the query as Latin-1 loses nothing.
    const QString url =
        address(Service::deepgram, "/v1/listen") + QLatin1Char('?') + QString::fromLatin1(query.join('&'));

    Built built{baseRequest(url), request.audio};
    built.urlRequest.addHeader("Authorization", "Token " + apiKey.toUtf8());
    built.urlRequest.addHeader("Content-Type", "audio/wav");
    return built;
}

void Transcriber::appendField(QByteArray& body, const QByteArray& boundary, const QString& name,
                              const QString& value) {
    body += "--" + boundary + crlf;
    // The second line break makes the empty line that ends the part's headers; the value starts
    // right after it.
    body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"" + crlf + crlf;
    body += value.toUtf8() + crlf;
}

void Transcriber::appendFilePart(QByteArray& body, const QByteArray& boundary, const QString& name,
                                 const QString& fileName, const QString& contentType,
                                 const QByteArray& data) {
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"; filename=\"" +
            fileName.toUtf8() + "\"" + crlf;
    body += "Content-Type: " + contentType.toUtf8() + crlf + crlf;
    // The audio goes in as raw bytes. The line break after it belongs to the next delimiter, not
    // to the file.
    body += data + crlf;
}

// Must come after the last part: the trailing "--" tells the reader that no more follow.
void Transcriber::finishBody(QByteArray& body, const QByteArray& boundary) {
    body += "--" + boundary + "--" + crlf;
}

QStringList Transcriber::elevenLabsKeyterms(const QStringList& glossary) {
    static const QString removed = QStringLiteral("<>{}[]\\");
    QStringList terms;
    // The limit counts terms looked at, not terms kept: if 10 of the first 100 are unfit, 90 go
    // out and the 101st is still not tried.
    for (const QString& original : glossary.mid(0, maxGlossaryTerms)) {
        QString term = original;
        // Removal comes before trimming because it can expose blanks at the ends: "[ Qt ]" becomes
        // " Qt " and then "Qt".
        term.removeIf([](QChar c) { return removed.contains(c); });
        term = text::trimSpaces(term);
        // A term made up only of removed characters and blanks ends here as empty.
        if (term.isEmpty() || text::graphemeCount(term) > maxKeytermLength) continue;
        // Empty parts are skipped, so doubled spaces don't count as words; five words pass, six
        // don't.
        if (term.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() > maxKeytermWords) continue;
        terms << term;
    }
    return terms;
}

QString Transcriber::parse(STTProvider provider, const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Valid JSON whose top level is an array is refused too, since the fields are looked up in an
    // object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) throw STTError::badResponse();
    if (provider == STTProvider::deepgram) return deepgramTranscript(document.object());
    const std::optional<QString> text = textField(document.object(), "text");
    if (!text) throw STTError::badResponse();
    return *text;
}

QByteArray Transcriber::send(const Built& built, const QString& apiKey) const {
    // Works on a copy, so the built request stays unchanged for a second attempt.
    HttpRequest request = built.urlRequest;
    request.body = built.body;
    const HttpResponse response = http_.send(request);
    // The key goes along so that the error can blank it out of the body it keeps.
    if (!response.isSuccess()) throw STTError::http(response.status, response.body, apiKey);
    return response.body;
}

QByteArray Transcriber::sendWithRetry(const Built& built, const QString& apiKey) const {
    try {
        return send(built, apiKey);
    } catch (const std::exception& error) {
        // A bare throw passes on the original exception with its own type, which callers can still
        // tell apart.
        if (!isTransient(error)) throw;
    }
    // The second attempt stands outside the try block, so its failure goes straight to the caller,
    // transient or not.
    options_.wait(options_.retryDelay);
    return send(built, apiKey);
}

void Transcriber::recordUsage(const STTModel& model, qsizetype audioBytes) const {
    if (!ledger_) return;
    const double seconds = std::max(0.0, takeSeconds(audioBytes));
    // The posted function runs later, perhaps after this object is gone, so it captures local
    // copies and not this.
    UsageLedger* ledger = ledger_;
    const QString modelID = model.id();
    postToMainThread(ledger, [ledger, modelID, seconds] {
        ledger->record(modelID, UsageTotals::recordDictation(seconds));
    });
}

} // namespace lark
