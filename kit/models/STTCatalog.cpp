/*
 * Answers questions about speech models by reading the transcription section anew on each call and
 * converting its entries to STTModel through the CatalogModels helpers.
 */
#include "kit/models/STTCatalog.h"

#include "kit/models/CatalogModels.h"
#include "kit/models/ModelCatalog.h"

namespace lark::STTCatalog {

QList<STTModel> models() {
    return CatalogModels::all<STTModel>(ModelCatalog::transcription());
}

std::optional<STTModel> model(const QString& modelID) {
    return CatalogModels::resolved<STTModel>(ModelCatalog::transcription(), modelID);
}

STTModel defaultModel() {
    // The built-in catalog's strict build guarantees a current default of a speech provider.
    return CatalogModels::defaultOf<STTModel>(
               {ModelCatalog::transcription(), ModelCatalog::bundled().transcription})
        .value_or(STTModel{});
}

QString canonicalID(const QString& storedID) {
    const std::optional<STTModel> found = model(storedID);
    // A stored id of a retired model thus becomes its successor's id, while an unknown id survives
    // unchanged.
    return found ? found->id() : storedID;
}

std::optional<STTModel> replacement(const QString& goneID, const QSet<QString>& tried) {
    return CatalogModels::of<STTModel>(ModelCatalog::transcription().replacement(goneID, tried));
}

std::optional<QString> displayName(const QString& modelID) {
    const std::optional<CatalogEntry> entry = ModelCatalog::transcription().entry(modelID);
    return entry ? entry->name : std::nullopt;
}

} // namespace lark::STTCatalog
