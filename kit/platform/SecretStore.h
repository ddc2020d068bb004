#pragma once

#include <QByteArray>
#include <QString>

namespace lark {

// The desktop's store of secrets: one item per (service, account). A store that cannot be reached,
// is locked, or whose unlock the user refused answers `unavailable`, never "no item", so callers can
// keep what they would otherwise drop.
class SecretStore {
public:
    enum class Status { found, notFound, unavailable };

    struct Read {
        Status status = Status::notFound;
        QByteArray data; // when found
    };

    virtual ~SecretStore() = default;

    virtual Read read(const QString& service, const QString& account) = 0;
    // Creates or replaces the item; false when nothing was stored.
    virtual bool write(const QString& service, const QString& account, const QByteArray& data) = 0;
    // False when the item may still be there.
    virtual bool remove(const QString& service, const QString& account) = 0;
};

} // namespace lark
