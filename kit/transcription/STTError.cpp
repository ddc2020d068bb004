/*
 * Builds the errors of failed requests through named factories and renders the message once, in
 * the constructor, so what() only hands out a stored pointer. An HTTP body is decoded, cleared of
 * the key and shortened before it is stored.
 */
#include "kit/transcription/STTError.h"

#include "kit/text/Graphemes.h"
#include "kit/text/Trimming.h"
#include "kit/text/Utf8.h"

namespace lark {

namespace {

const QString redacted = QStringLiteral("[redacted]");

// Cuts at a grapheme boundary, so a combined character stays whole. With boundaries 0, 1, 3, 4 and
// count 2, the size 4 exceeds 3 and the text ends at offset 3.
QString firstCharacters(const QString& text, qsizetype count) {
    const QList<qsizetype> boundaries = text::graphemeBoundaries(text);
    // boundaries holds count + 1 positions for a text of count characters.
    if (boundaries.size() <= count + 1) return text;
    return text.left(boundaries.at(count));
}

} // namespace

STTError::STTError(Kind kind, std::optional<STTProvider> provider, int status, QString body)
    : kind_(kind)
    , provider_(provider)
    , status_(status)
    , body_(std::move(body)) {
    // Runs after the initialisers because errorDescription reads the fields they set.
    what_ = errorDescription().toStdString();
}

STTError STTError::missingAPIKey(STTProvider provider) {
    return STTError(Kind::missingAPIKey, provider, 0, {});
}

STTError STTError::http(int status, const QByteArray& body, const QString& apiKey) {
    QString text = text::strictUtf8(body).value_or(QString());
    // A server that trims header values echoes a key sent with blanks around it without them.
    for (const QString& key : {apiKey, text::trimWhitespace(apiKey)})
        if (!key.isEmpty()) text.replace(key, redacted);
    // The cut comes last: a key lying across the limit would otherwise be split and no longer
    // match.
    return STTError(Kind::http, std::nullopt, status, firstCharacters(text, bodyLimit));
}

STTError STTError::badResponse() {
    return STTError(Kind::badResponse, std::nullopt, 0, {});
}

QString STTError::errorDescription() const {
    switch (kind_) {
    case Kind::missingAPIKey:
        // provider_ is set here, since missingAPIKey alone creates this kind and passes a
        // provider.
        return QStringLiteral("No API key for ") + displayName(*provider_) +
               QStringLiteral(". Add one in Settings → Models.");
    case Kind::http:
        return QString::number(status_) + QStringLiteral(": ") + body_;
    case Kind::badResponse:
        return QStringLiteral("Unexpected response from the transcription service.");
    }
    return {};
}

} // namespace lark
