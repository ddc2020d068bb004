#pragma once

#include "kit/update/UpdateRelease.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Updates are signed with Ed25519 over one message that names every field of the release record the
// program reads. It begins with the line "Wordlark release"; then, in this order, each field is a
// line with its name, a blank and the length of its UTF-8 text in bytes, followed by that text and a
// line feed:
//   identifier, build (decimal), version, sha256 (lower case), date, notes, minimumSystemVersion, url
// An absent optional field is its name, a blank and "-" on a line of its own. The lengths keep any
// text, line breaks included, from passing for another field. The public keys are fixed when the
// program is built.
namespace lark::UpdateSignature {

// The signed bytes of `release` for the product `identifier` (the signature itself is not part of it).
QByteArray signedMessage(const QString& identifier, const UpdateRelease& release);

// True when `signature` is a valid signature of `message` by one of `publicKeys` (raw 32-byte keys).
bool verify(const QByteArray& message, const QByteArray& signature, const QList<QByteArray>& publicKeys);

// The release's signature over all of its fields, for the product `identifier`.
bool verify(const UpdateRelease& release, const QString& identifier, const QList<QByteArray>& publicKeys);

} // namespace lark::UpdateSignature
