#pragma once

#include "kit/net/HttpClient.h"
#include "kit/platform/Clock.h"
#include "kit/storage/Defaults.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace lark {

// Keeps a downloaded copy of the catalog from the maker's server: once at launch, then at most once
// a day, conditional on the last ETag. An accepted file is stored as "models-remote.json", laid over
// the built-in catalog, and when that changes the current catalog, ModelCatalog's didChange() fires
// on the main thread. The background loop is stopped and joined by the destructor, so the updater
// must be destroyed before the defaults it was given.
class ModelCatalogUpdater {
public:
    static inline const QString lastAttemptKey = QStringLiteral("lark.modelCatalog.lastAttempt");
    static inline const QString etagKey = QStringLiteral("lark.modelCatalog.etag");
    static inline const QString remotePath = QStringLiteral("/models/v1.json");
    static constexpr qint64 sizeLimit = 524288; // a body this large or larger is refused
    static constexpr qint64 day = 86400;
    static constexpr std::chrono::seconds period{3600};

    // `serverURL` is the maker's server as ServiceAddresses::baseURL(Service::server) gives it (nothing
    // leaves the updater idle); `debugLog` receives the one line that says so.
    ModelCatalogUpdater(Defaults& defaults, HttpClient& http, std::optional<QString> serverURL,
                        const Clock& clock = Clock::system(),
                        std::function<void(const QString&)> debugLog = {});
    ~ModelCatalogUpdater();
    ModelCatalogUpdater(const ModelCatalogUpdater&) = delete;
    ModelCatalogUpdater& operator=(const ModelCatalogUpdater&) = delete;

    // Starts the background loop (once); returns at once.
    void startPeriodicRefresh();

    // One fetch, unless `force` is false and the last attempt is less than a day old. True when the
    // current catalog changed. Blocking: call it off the main thread.
    bool refresh(bool force);

    // A body received with status 200; true when the current catalog changed.
    bool accept(const QByteArray& body);

    std::optional<QString> remoteURL() const;
    // "models-remote.json" in the product folder.
    static QString remoteFileURL();

private:
    struct Acceptance {
        bool usable = false;  // parsed as a schema-1 catalog
        bool written = false; // stored as models-remote.json
        bool changed = false;
    };
    Acceptance acceptBody(const QByteArray& body);
    void loop(std::stop_token stop);

    Defaults& defaults_;
    HttpClient& http_;
    std::optional<QString> serverURL_;
    const Clock& clock_;
    std::function<void(const QString&)> debugLog_;

    std::mutex wakeLock_;
    std::condition_variable_any wake_;
    std::stop_source stopSource_;
    std::jthread worker_;
};

} // namespace lark
