#pragma once

#include "kit/models/ModelCatalogData.h"

#include <QObject>
#include <QString>

#include <optional>

namespace lark {

// Carries the catalog's change signal; lives on the main thread, where the signal is delivered.
class ModelCatalogNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The current catalog was replaced by a downloaded one that differs from it.
    void didChange();
};

// The one process-wide catalog snapshot. Every reader copies what it needs under the catalog lock
// and works on the copy; the lock is never held while parsing, merging, reading files or signalling.
namespace ModelCatalog {

inline const QString didChangeNotification = QStringLiteral("LarkModelCatalogDidChange");

// The built-in catalog, strictly built once from the resource bundle's models.json. A missing or
// invalid file stops the program.
const ModelCatalogData& bundled();

// A copy of the current catalog (bootstrapped on first use from the built-in catalog and
// "models-remote.json").
ModelCatalogData current();
CatalogSection transcription();
CatalogSection cleanup();

// Whether two catalogs differ in entries, defaults or edition.
bool differs(const ModelCatalogData& a, const ModelCatalogData& b);

// Replaces the current catalog with `catalog` when they differ; true when it did.
bool replaceIfDifferent(const ModelCatalogData& catalog);

// `remoteFile` laid over the built-in catalog. Nothing when the file is missing, and nothing, with
// the file set aside, when it cannot be read or does not parse: a damaged file left in place would
// keep being answered "not modified" by the server and never be repaired.
std::optional<ModelCatalogData> readDownloaded(const QString& remoteFile);

// The start-up catalog: readDownloaded, or the built-in catalog when that gives nothing.
ModelCatalogData bootstrap(const QString& remoteFile);

// The object whose didChange() signal observers connect to.
ModelCatalogNotifier* notifier();
// Emits didChange() on the main thread.
void postDidChange();

} // namespace ModelCatalog

} // namespace lark
