#include "platform/linux/keyring/LibsecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <memory>

namespace lark {

namespace {

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

const SecretSchema* schema() {
    static const SecretSchema apiKeys = {"org.wordlark.ApiKey",
                                         SECRET_SCHEMA_NONE,
                                         {
                                             {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         },
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    return &apiKeys;
}

// The attributes of one item. The table borrows its strings, so they live beside it.
class Attributes {
public:
    Attributes(const QString& service, const QString& account)
        : service_(service.toUtf8())
        , account_(account.toUtf8())
        , table_(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table_.get(), const_cast<char*>("service"), service_.data());
        g_hash_table_insert(table_.get(), const_cast<char*>("account"), account_.data());
    }
    GHashTable* get() const { return table_.get(); }

private:
    QByteArray service_;
    QByteArray account_;
    std::unique_ptr<GHashTable, HashTableDeleter> table_;
};

// A Secret Service is on the session bus, or the bus can start one. Without, libsecret's failed
// connection would leave GIO's records of it behind for nothing.
bool secretServiceReachable() {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    const QDBusReply<bool> registered = bus->isServiceRegistered(name);
    if (registered.isValid() && registered.value()) return true;
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

// The Secret Service with a session open, or nothing when there is none on the bus.
std::unique_ptr<SecretService, ObjectDeleter> connect() {
    if (!secretServiceReachable()) return nullptr;
    GError* rawError = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError);
    std::unique_ptr<GError, ErrorDeleter> error(rawError);
    if (!service || error) {
        if (service) g_object_unref(service);
        return nullptr;
    }
    return std::unique_ptr<SecretService, ObjectDeleter>(service);
}

} // namespace

SecretStore::Read LibsecretStore::read(const QString& service, const QString& account) {
    const auto secretService = connect();
    if (!secretService) return {Status::unavailable, {}};

    const Attributes query(service, account);
    GError* rawError = nullptr;
    std::unique_ptr<GList, ListDeleter> items(secret_service_search_sync(
        secretService.get(), schema(), query.get(),
        SecretSearchFlags(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &rawError));
    std::unique_ptr<GError, ErrorDeleter> error(rawError);
    if (error) return {Status::unavailable, {}};
    if (!items) return {Status::notFound, {}};

    auto* item = static_cast<SecretItem*>(items->data);
    // Still locked after the search asked to unlock it: the user refused.
    if (secret_item_get_locked(item)) return {Status::unavailable, {}};
    std::unique_ptr<SecretValue, ValueDeleter> value(secret_item_get_secret(item));
    if (!value) return {Status::unavailable, {}};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {Status::found, QByteArray(bytes, qsizetype(length))};
}

bool LibsecretStore::write(const QString& service, const QString& account, const QByteArray& data) {
    const auto secretService = connect();
    if (!secretService) return false;

    const Attributes query(service, account);
    std::unique_ptr<SecretValue, ValueDeleter> value(
        secret_value_new(data.constData(), data.size(), "text/plain"));
    const QByteArray label = QStringLiteral("Wordlark: %1").arg(account).toUtf8();
    GError* rawError = nullptr;
    // Storing with the same attributes replaces the existing item, so there is always one per account.
    const gboolean stored =
        secret_service_store_sync(secretService.get(), schema(), query.get(), SECRET_COLLECTION_DEFAULT,
                                  label.constData(), value.get(), nullptr, &rawError);
    std::unique_ptr<GError, ErrorDeleter> error(rawError);
    return stored && !error;
}

bool LibsecretStore::remove(const QString& service, const QString& account) {
    const auto secretService = connect();
    if (!secretService) return false;

    const Attributes query(service, account);
    GError* rawError = nullptr;
    secret_service_clear_sync(secretService.get(), schema(), query.get(), nullptr, &rawError);
    std::unique_ptr<GError, ErrorDeleter> error(rawError);
    if (error) return false;
    // Clearing passes over the items of a locked collection without an error: only a search that
    // finds nothing, locked or not, shows the item gone.
    GError* rawSearchError = nullptr;
    const std::unique_ptr<GList, ListDeleter> left(secret_service_search_sync(
        secretService.get(), schema(), query.get(), SECRET_SEARCH_ALL, nullptr, &rawSearchError));
    const std::unique_ptr<GError, ErrorDeleter> searchError(rawSearchError);
    return !searchError && !left;
}

} // namespace lark
