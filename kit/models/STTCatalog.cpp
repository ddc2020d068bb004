#include "kit/models/STTCatalog.h"

#include "kit/models/ModelCatalog.h"

namespace lark::STTCatalog {

namespace {

QList<STTModel> modelsOf(const CatalogSection& section) {
    QList<STTModel> result;
    for (const CatalogEntry& entry : section.entries)
        if (const std::optional<STTModel> made = STTModel::fromCatalogEntry(entry)) result.append(*made);
    return result;
}

std::optional<STTModel> resolved(const CatalogSection& section, const QString& modelID) {
    const std::optional<CatalogEntry> entry = section.resolve(modelID);
    return entry ? STTModel::fromCatalogEntry(*entry) : std::nullopt;
}

} // namespace

QList<STTModel> models() {
    return modelsOf(ModelCatalog::transcription());
}

std::optional<STTModel> model(const QString& modelID) {
    return resolved(ModelCatalog::transcription(), modelID);
}

STTModel defaultModel() {
    for (const CatalogSection& section :
         {ModelCatalog::transcription(), ModelCatalog::bundled().transcription}) {
        if (const std::optional<STTModel> made = resolved(section, section.defaultID)) return *made;
        if (const QList<STTModel> all = modelsOf(section); !all.isEmpty()) return all.first();
    }
    // The built-in catalog's strict build guarantees a current default of a speech provider.
    return STTModel{};
}

QString canonicalID(const QString& storedID) {
    const std::optional<STTModel> found = model(storedID);
    return found ? found->id() : storedID;
}

std::optional<STTModel> replacement(const QString& goneID, const QSet<QString>& tried) {
    const std::optional<CatalogEntry> entry = ModelCatalog::transcription().replacement(goneID, tried);
    return entry ? STTModel::fromCatalogEntry(*entry) : std::nullopt;
}

std::optional<QString> displayName(const QString& modelID) {
    const std::optional<CatalogEntry> entry = ModelCatalog::transcription().entry(modelID);
    return entry ? entry->name : std::nullopt;
}

} // namespace lark::STTCatalog
