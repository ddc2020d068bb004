/*
 * Turns the JSON text of one feed record into an UpdateRelease, or throws UpdateFailure with one
 * of two fixed texts, for an absent key or for a value of the wrong kind. The decoder refuses a
 * record whose address, date or signature text doesn't parse, so later code works on well-formed
 * values. Whether the signature is genuine and the address acceptable is asked separately, through
 * UpdateSignature::verify and hasSecureURL.
 */
#include "kit/update/UpdateRelease.h"

#include "kit/net/HttpClient.h"
#include "kit/storage/JsonCoding.h"
#include "kit/update/UpdateFailure.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace lark {

namespace {

const QString missing = QStringLiteral("The data couldn't be read because it is missing.");
const QString malformed = QStringLiteral("The data couldn't be read because it isn't in the correct format.");

// A key that is present with null passes here and is left to the conversion: text calls it
// malformed, not missing.
QJsonValue required(const QJsonObject& object, const QString& key) {
    if (!object.contains(key)) throw UpdateFailure(missing);
    return object.value(key);
}

QString text(const QJsonValue& value) {
    if (!value.isString()) throw UpdateFailure(malformed);
    return value.toString();
}

// Absent and null both mean no value, but a number or an object still fails the whole record.
std::optional<QString> optionalText(const QJsonObject& object, const QString& key) {
    if (!object.contains(key) || object.value(key).isNull()) return std::nullopt;
    return text(object.value(key));
}

} // namespace

UpdateRelease UpdateRelease::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) throw UpdateFailure(malformed);
    const QJsonObject object = document.object();

    UpdateRelease release;
    release.version = text(required(object, "version"));
    const std::optional<qint64> build = JsonCoding::decodeInteger(required(object, "build"));
    if (!build) throw UpdateFailure(malformed);
    release.build = *build;
    release.url = text(required(object, "url"));
    // StrictMode refuses characters QUrl would otherwise repair; an address without a scheme, such
    // as "lark.tar.gz", counts as relative and is refused too.
    const QUrl url(release.url, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) throw UpdateFailure(malformed);
    release.sha256 = text(required(object, "sha256"));
    release.date = text(required(object, "date"));
    if (!release.releaseDate().isValid()) throw UpdateFailure(malformed);
    const auto signature = QByteArray::fromBase64Encoding(text(required(object, "signature")).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!signature) throw UpdateFailure(malformed);
    release.signature = signature.decoded;
    release.notes = optionalText(object, "notes");
    release.minimumSystemVersion = optionalText(object, "minimumSystemVersion");
    return release;
}

QDateTime UpdateRelease::releaseDate() const {
    // Only a date with its offset names one moment wherever the feed is read.
    const QDateTime parsed = QDateTime::fromString(date, Qt::ISODate);
    if (!parsed.isValid() || parsed.timeSpec() == Qt::LocalTime) return {};
    return parsed;
}

bool UpdateRelease::hasSecureURL() const {
    // QUrl lower-cases the scheme: look at the text itself.
    const QUrl parsed(url, QUrl::StrictMode);
    // "HTTPS:" matches neither prefix and gives false. An "https:" text can't reach the http case
    // below, where the fifth character must be the colon.
    if (url.startsWith(QStringLiteral("https:"))) return parsed.isValid() && !parsed.host().isEmpty();
    return url.startsWith(QStringLiteral("http:")) && HttpClient::isAllowedURL(parsed);
}

} // namespace lark
