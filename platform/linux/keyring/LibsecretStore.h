#pragma once

#include "kit/platform/SecretStore.h"

namespace lark {

// The desktop keyring through the Secret Service (libsecret): items carry the attributes "service"
// and "account". A missing service, a locked collection or a refused unlock reads as unavailable.
class LibsecretStore final : public SecretStore {
public:
    Read read(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QByteArray& data) override;
    bool remove(const QString& service, const QString& account) override;
};

} // namespace lark
