#include "kit/update/UpdateSignature.h"

#include <openssl/evp.h>

#include <memory>

namespace lark::UpdateSignature {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool isOneLine(const QString& field) {
    return !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r')) &&
           !field.contains(QChar(0));
}

bool verifyWith(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
        size_t(publicKey.size())));
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    if (!key || !context) return false;
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

} // namespace

std::optional<QByteArray> signedMessage(const QString& identifier, qint64 build, const QString& version,
                                        const QString& sha256) {
    if (!isOneLine(identifier) || !isOneLine(version) || !isOneLine(sha256)) return std::nullopt;
    return "Wordlark update\n" + identifier.toUtf8() + '\n' + QByteArray::number(build) + '\n' +
           version.toUtf8() + '\n' + sha256.toLower().toUtf8() + '\n';
}

bool verify(const QByteArray& message, const QByteArray& signature, const QList<QByteArray>& publicKeys) {
    if (signature.size() != 64) return false;
    for (const QByteArray& key : publicKeys)
        if (key.size() == 32 && verifyWith(key, message, signature)) return true;
    return false;
}

bool verify(const UpdateRelease& release, const QString& identifier, const QList<QByteArray>& publicKeys) {
    if (identifier.isEmpty()) return false;
    const std::optional<QByteArray> message =
        signedMessage(identifier, release.build, release.version, release.sha256);
    return message && verify(*message, release.signature, publicKeys);
}

} // namespace lark::UpdateSignature
