/*
 * Answers questions about cleanup models from the catalog's cleanup section, turning entries into
 * models through the CatalogModels templates. model() and canonicalID() follow successors, while
 * displayName() and retiredNames() read the entries as they stand.
 */
#include "kit/models/CleanupCatalog.h"

#include "kit/models/CatalogModels.h"
#include "kit/models/ModelCatalog.h"

namespace lark::CleanupCatalog {

QList<CleanupModel> models() {
    return CatalogModels::all<CleanupModel>(ModelCatalog::cleanup());
}

CleanupModel defaultModel() {
    // The built-in catalog's strict build guarantees a current default of a cleanup provider.
    return CatalogModels::defaultOf<CleanupModel>({ModelCatalog::cleanup(), ModelCatalog::bundled().cleanup})
        .value_or(CleanupModel{});
}

std::optional<CleanupModel> model(const QString& modelID) {
    return CatalogModels::resolved<CleanupModel>(ModelCatalog::cleanup(), modelID);
}

QString canonicalID(const QString& storedID) {
    const std::optional<CleanupModel> found = model(storedID);
    // An id that leads to no model is handed back as it came, so a stored choice is not lost.
    return found ? found->id() : storedID;
}

QMap<QString, QString> retiredNames() {
    QMap<QString, QString> names;
    // The check for a known id is needed because insert() would overwrite the earlier name.
    for (const CatalogEntry& entry : ModelCatalog::cleanup().entries)
        if (entry.status == ModelStatus::retired && entry.name && !names.contains(entry.id()))
            names.insert(entry.id(), *entry.name);
    return names;
}

std::optional<CleanupModel> replacement(const QString& goneID, const QSet<QString>& tried) {
    return CatalogModels::of<CleanupModel>(ModelCatalog::cleanup().replacement(goneID, tried));
}

std::optional<QString> displayName(const QString& modelID) {
    // An exact lookup, so a retired model shows its own name, not its successor's.
    const std::optional<CatalogEntry> entry = ModelCatalog::cleanup().entry(modelID);
    return entry ? entry->name : std::nullopt;
}

} // namespace lark::CleanupCatalog
