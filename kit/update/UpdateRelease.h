#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lark {

// One record of the update feed, a JSON object:
//   {"version": "1.4", "build": 57, "url": "https://...", "sha256": "<hex>",
//    "signature": "<base64 Ed25519 signature>", "notes": "...", "minimumSystemVersion": "2.36"}
// "notes" and "minimumSystemVersion" may be absent; other keys are ignored. The signature covers
// the product identifier, build, version and SHA-256 (see UpdateSignature).
struct UpdateRelease {
    QString version;
    qint64 build = 0;
    QString url; // as the feed wrote it: the scheme is compared as written
    QString sha256;
    QByteArray signature;
    std::optional<QString> notes;
    // The C library version the build needs (the dotted glibc version).
    std::optional<QString> minimumSystemVersion;

    bool operator==(const UpdateRelease&) const = default;

    // Throws UpdateFailure with the decoder's description when a required key is missing or a value
    // has the wrong type.
    static UpdateRelease decode(const QByteArray& json);

    // https exactly as written (an upper-case scheme is refused), or http to this computer.
    bool hasSecureURL() const;
};

} // namespace lark
