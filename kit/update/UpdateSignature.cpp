/*
 * Builds the exact bytes a release signature covers and checks them with OpenSSL against a list of
 * Ed25519 keys. The release form of verify makes the message with signedMessage and hands it to
 * the byte form, which tries the keys in turn until one fits. A wrong length, a key OpenSSL won't
 * load and a signature that doesn't match all come back as plain false.
 */
#include "kit/update/UpdateSignature.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>

namespace lark::UpdateSignature {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Version "1.4" becomes "version 3\n1.4\n", absent notes become "notes -\n" and empty notes "notes
// 0\n\n", so absent and empty are signed differently.
void appendField(QByteArray& message, const char* name, const std::optional<QString>& text) {
    message += name;
    if (!text) {
        message += " -\n";
        return;
    }
    const QByteArray bytes = text->toUtf8();
    message += ' ' + QByteArray::number(bytes.size()) + '\n' + bytes + '\n';
}

bool verifyWith(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
        size_t(publicKey.size())));
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    if (!key || !context) return false;
    // Ed25519 does its own hashing, so no digest is named and the whole message goes through one
    // call. That call can also return a negative error, hence the comparison with 1.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

} // namespace

QByteArray signedMessage(const QString& identifier, const UpdateRelease& release) {
    QByteArray message = "Wordlark release\n";
    appendField(message, "identifier", identifier);
    appendField(message, "build", QString::number(release.build));
    appendField(message, "version", release.version);
    // A hash written in upper case gives the same message, in step with the comparison made after
    // the download.
    appendField(message, "sha256", release.sha256.toLower());
    appendField(message, "date", release.date);
    appendField(message, "notes", release.notes);
    appendField(message, "minimumSystemVersion", release.minimumSystemVersion);
    appendField(message, "url", release.url);
    return message;
}

bool verify(const QByteArray& message, const QByteArray& signature, const QList<QByteArray>& publicKeys) {
    if (signature.size() != 64) return false;
    for (const QByteArray& key : publicKeys)
        if (key.size() == 32 && verifyWith(key, message, signature)) return true;
    return false;
}

bool verify(const UpdateRelease& release, const QString& identifier, const QList<QByteArray>& publicKeys) {
    // A message that names no product is refused before any key is tried.
    if (identifier.isEmpty()) return false;
    return verify(signedMessage(identifier, release), release.signature, publicKeys);
}

} // namespace lark::UpdateSignature
