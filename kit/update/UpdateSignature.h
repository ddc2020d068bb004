#pragma once

#include "kit/update/UpdateRelease.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Updates are signed with Ed25519 over these lines, each ended by a line feed:
//   Wordlark update
//   <product identifier>
//   <build, decimal>
//   <version>
//   <SHA-256 of the package, 64 lower-case hexadecimal digits>
// No field may hold a line break. The public keys are fixed when the program is built.
namespace lark::UpdateSignature {

// The signed bytes; nothing when a field holds a line break or NUL.
std::optional<QByteArray> signedMessage(const QString& identifier, qint64 build, const QString& version,
                                        const QString& sha256);

// True when `signature` is a valid signature of `message` by one of `publicKeys` (raw 32-byte keys).
bool verify(const QByteArray& message, const QByteArray& signature, const QList<QByteArray>& publicKeys);

// The release's signature over its own build, version and SHA-256, for the product `identifier`.
bool verify(const UpdateRelease& release, const QString& identifier, const QList<QByteArray>& publicKeys);

} // namespace lark::UpdateSignature
