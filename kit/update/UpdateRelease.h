#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace lark {

// One record of the update feed, a JSON object:
//   {"version": "1.4", "build": 57, "url": "https://...", "sha256": "<hex>",
//    "date": "2026-12-01T12:00:00Z", "signature": "<base64 Ed25519 signature>", "notes": "...",
//    "minimumSystemVersion": "2.36"}
// "notes" and "minimumSystemVersion" may be absent; other keys are ignored. The signature covers the
// product identifier and every other field here (see UpdateSignature).
struct UpdateRelease {
    QString version;
    qint64 build = 0;
    QString url; // as the feed wrote it: the scheme is compared as written
    QString sha256;
    // When the feed was made, ISO 8601 with its offset from UTC, as written (signed as written).
    QString date;
    QByteArray signature;
    std::optional<QString> notes;
    // The C library version the build needs (the dotted glibc version).
    std::optional<QString> minimumSystemVersion;

    bool operator==(const UpdateRelease&) const = default;

    // Throws UpdateFailure with the decoder's description when a required key is missing or a value
    // has the wrong type.
    static UpdateRelease decode(const QByteArray& json);

    // `date` as a point in time; invalid when it doesn't parse.
    QDateTime releaseDate() const;

    // https exactly as written (an upper-case scheme is refused), or http to this computer.
    bool hasSecureURL() const;
};

} // namespace lark
