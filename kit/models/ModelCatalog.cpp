#include "kit/models/ModelCatalog.h"

#include "kit/models/ModelCatalogUpdater.h"
#include "kit/models/ModelsFile.h"
#include "kit/platform/MainThread.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/ResourceBundle.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <mutex>

namespace lark::ModelCatalog {

namespace {

ModelCatalogData buildBundled() {
    QFile file(LarkKit::resourceBundle() + QStringLiteral("/models.json"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("LarkKit's models.json is missing from the bundle");
    try {
        return ModelsFile::buildCatalog(file.readAll());
    } catch (const ModelsFile::ParseError& error) {
        qFatal("LarkKit's models.json is invalid: %s", error.what());
    }
}

std::mutex catalogLock;
std::once_flag bootstrapOnce;
ModelCatalogData* snapshot = nullptr; // guarded by catalogLock after the bootstrap

void ensureBootstrapped() {
    std::call_once(bootstrapOnce, [] {
        static ModelCatalogData initial = bootstrap(ModelCatalogUpdater::remoteFileURL());
        snapshot = &initial;
    });
}

} // namespace

const ModelCatalogData& bundled() {
    static const ModelCatalogData catalog = buildBundled();
    return catalog;
}

std::optional<ModelCatalogData> readDownloaded(const QString& remoteFile) {
    return AtomicFile::readDecoded(
        remoteFile, [](const QByteArray& bytes) { return ModelsFile::merge(bytes, bundled()); });
}

ModelCatalogData bootstrap(const QString& remoteFile) {
    // The start-up read comes before the updater's first write, so no temporary can be one in use.
    AtomicFile::sweepTemporaries(remoteFile);
    return readDownloaded(remoteFile).value_or(bundled());
}

ModelCatalogData current() {
    ensureBootstrapped();
    std::lock_guard lock(catalogLock);
    return *snapshot;
}

CatalogSection transcription() {
    ensureBootstrapped();
    std::lock_guard lock(catalogLock);
    return snapshot->transcription;
}

CatalogSection cleanup() {
    ensureBootstrapped();
    std::lock_guard lock(catalogLock);
    return snapshot->cleanup;
}

bool differs(const ModelCatalogData& a, const ModelCatalogData& b) {
    return !(a == b);
}

bool replaceIfDifferent(const ModelCatalogData& catalog) {
    ensureBootstrapped();
    std::lock_guard lock(catalogLock);
    if (!differs(*snapshot, catalog)) return false;
    *snapshot = catalog;
    return true;
}

ModelCatalogNotifier* notifier() {
    static ModelCatalogNotifier* const instance = [] {
        auto* made = new ModelCatalogNotifier;
        made->setObjectName(didChangeNotification);
        if (QCoreApplication::instance()) made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return instance;
}

void postDidChange() {
    ModelCatalogNotifier* target = notifier();
    postToMainThread(target, [target] { emit target->didChange(); });
}

} // namespace lark::ModelCatalog
