#include "kit/models/ModelCatalogUpdater.h"

#include "kit/models/ModelCatalog.h"
#include "kit/models/ModelsFile.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/LarkPaths.h"

#include <QUrl>

namespace lark {

ModelCatalogUpdater::ModelCatalogUpdater(Defaults& defaults, HttpClient& http,
                                         std::optional<QString> serverURL, const Clock& clock,
                                         std::function<void(const QString&)> debugLog)
    : defaults_(defaults)
    , http_(http)
    , serverURL_(std::move(serverURL))
    , clock_(clock)
    , debugLog_(std::move(debugLog)) {}

ModelCatalogUpdater::~ModelCatalogUpdater() {
    stopSource_.request_stop();
    { std::lock_guard lock(wakeLock_); }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

std::optional<QString> ModelCatalogUpdater::remoteURL() const {
    if (!serverURL_) return std::nullopt;
    return *serverURL_ + remotePath;
}

QString ModelCatalogUpdater::remoteFileURL() {
    return LarkPaths::appSupport() + QStringLiteral("/models-remote.json");
}

void ModelCatalogUpdater::startPeriodicRefresh() {
    if (!serverURL_) {
        if (debugLog_)
            debugLog_(QStringLiteral("model catalog: no catalog server configured; updates are off"));
        return;
    }
    if (worker_.joinable()) return;
    worker_ = std::jthread([this] { loop(stopSource_.get_token()); });
}

void ModelCatalogUpdater::loop(std::stop_token stop) {
    refresh(true);
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(wakeLock_);
            // Wall-clock deadline, so time the computer spends asleep counts.
            const auto deadline = std::chrono::system_clock::now() + period;
            wake_.wait_until(lock, stop, deadline, [] { return false; });
        }
        // Once stopping, the owner may be tearing down the defaults: touch nothing.
        if (stop.stop_requested()) return;
        refresh(false);
    }
}

bool ModelCatalogUpdater::refresh(bool force) {
    const std::optional<QString> url = remoteURL();
    if (!url) return false;

    const double now = double(clock_.now().toMSecsSinceEpoch()) / 1000.0;
    const double lastAttempt = defaults_.number(lastAttemptKey).value_or(0);
    if (!force && now - lastAttempt < double(day)) return false;
    defaults_.setNumber(lastAttemptKey, now);

    HttpRequest request;
    request.url = QUrl(*url);
    request.addHeader("Accept", "application/json");
    // The start-up catalog is read first, so a damaged file is set aside before this fetch may
    // replace it, never after.
    ModelCatalog::current();
    // The ETag stands for the stored file: without a valid one, ask for the whole catalog.
    const std::optional<QString> etag = defaults_.string(etagKey);
    if (etag && ModelCatalog::readDownloaded(remoteFileURL()))
        request.addHeader("If-None-Match", etag->toUtf8());
    request.idleTimeout = std::chrono::seconds(15);
    request.totalTimeout = std::chrono::seconds(30);
    request.maxResponseBytes = sizeLimit - 1;
    request.stop = stopSource_.get_token();

    HttpResponse response;
    try {
        response = http_.send(request);
    } catch (const TransportError&) {
        return false;
    }
    if (response.status != 200) return false;

    const Acceptance outcome = acceptBody(response.body);
    // A new ETag without the new file would turn every later fetch into a 304 for a file never stored.
    const std::optional<QByteArray> newTag = response.header("ETag");
    if (newTag && (!outcome.usable || outcome.written))
        defaults_.setString(etagKey, QString::fromUtf8(*newTag));
    return outcome.changed;
}

bool ModelCatalogUpdater::accept(const QByteArray& body) {
    return acceptBody(body).changed;
}

ModelCatalogUpdater::Acceptance ModelCatalogUpdater::acceptBody(const QByteArray& body) {
    Acceptance outcome;
    if (body.size() >= sizeLimit) return outcome;
    ModelsFile::Parsed parsed;
    try {
        parsed = ModelsFile::parse(body);
    } catch (const ModelsFile::ParseError&) {
        return outcome;
    }
    outcome.usable = true;
    const ModelCatalogData merged = ModelsFile::merge(parsed, ModelCatalog::bundled());
    outcome.written = AtomicFile::write(remoteFileURL(), body);
    outcome.changed = ModelCatalog::replaceIfDifferent(merged);
    if (outcome.changed) ModelCatalog::postDidChange();
    return outcome;
}

} // namespace lark
