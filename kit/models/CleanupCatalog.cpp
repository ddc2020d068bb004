#include "kit/models/CleanupCatalog.h"

#include "kit/models/ModelCatalog.h"

namespace lark::CleanupCatalog {

namespace {

QList<CleanupModel> modelsOf(const CatalogSection& section) {
    QList<CleanupModel> result;
    for (const CatalogEntry& entry : section.entries)
        if (const std::optional<CleanupModel> made = CleanupModel::fromCatalogEntry(entry))
            result.append(*made);
    return result;
}

std::optional<CleanupModel> resolved(const CatalogSection& section, const QString& modelID) {
    const std::optional<CatalogEntry> entry = section.resolve(modelID);
    return entry ? CleanupModel::fromCatalogEntry(*entry) : std::nullopt;
}

} // namespace

QList<CleanupModel> models() {
    return modelsOf(ModelCatalog::cleanup());
}

CleanupModel defaultModel() {
    for (const CatalogSection& section : {ModelCatalog::cleanup(), ModelCatalog::bundled().cleanup}) {
        if (const std::optional<CleanupModel> made = resolved(section, section.defaultID)) return *made;
        if (const QList<CleanupModel> all = modelsOf(section); !all.isEmpty()) return all.first();
    }
    // The built-in catalog's strict build guarantees a current default of a cleanup provider.
    return CleanupModel{};
}

std::optional<CleanupModel> model(const QString& modelID) {
    return resolved(ModelCatalog::cleanup(), modelID);
}

QString canonicalID(const QString& storedID) {
    const std::optional<CleanupModel> found = model(storedID);
    return found ? found->id() : storedID;
}

QMap<QString, QString> retiredNames() {
    QMap<QString, QString> names;
    for (const CatalogEntry& entry : ModelCatalog::cleanup().entries)
        if (entry.status == ModelStatus::retired && entry.name && !names.contains(entry.id()))
            names.insert(entry.id(), *entry.name);
    return names;
}

std::optional<CleanupModel> replacement(const QString& goneID, const QSet<QString>& tried) {
    const std::optional<CatalogEntry> entry = ModelCatalog::cleanup().replacement(goneID, tried);
    return entry ? CleanupModel::fromCatalogEntry(*entry) : std::nullopt;
}

std::optional<QString> displayName(const QString& modelID) {
    const std::optional<CatalogEntry> entry = ModelCatalog::cleanup().entry(modelID);
    return entry ? entry->name : std::nullopt;
}

} // namespace lark::CleanupCatalog
