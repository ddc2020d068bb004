#include "kit/models/ModelHealing.h"

#include "kit/models/CleanupCatalog.h"
#include "kit/models/ModelCatalog.h"
#include "kit/models/ModelGone.h"
#include "kit/models/ModelNotices.h"
#include "kit/models/STTCatalog.h"
#include "kit/transcription/STTError.h"

#include <QSet>

namespace lark::ModelHealing {

namespace {
constexpr int maxSwitches = 3;
} // namespace

Result transcribe(const TranscriptionRequest& request, const STTModel& model, const QString& apiKey,
                  const Send& send, const OnSwitch& onSwitch, Defaults& defaults, const Clock& clock) {
    STTModel current = model;
    QSet<QString> tried;
    while (true) {
        try {
            return Result{send(request, current, apiKey), current};
        } catch (const STTError& error) {
            if (!ModelGone::isModelGone(error) || tried.size() >= maxSwitches) throw;
            tried.insert(current.id());
            const std::optional<CatalogEntry> entry =
                ModelCatalog::transcription().replacement(current.id(), tried);
            const std::optional<STTModel> next = entry ? STTModel::fromCatalogEntry(*entry) : std::nullopt;
            if (!next) throw;
            const ModelSwitch change =
                ModelSwitch::make(ModelSwitch::Kind::transcription, current.id(), next->id(), clock.now());
            ModelNotices::record(defaults, change);
            onSwitch(change);
            current = *next;
        }
    }
}

std::optional<ModelSwitch> catalogSwitch(ModelSwitch::Kind kind, const QString& storedID, Defaults& defaults,
                                         const Clock& clock) {
    const QString canonical = kind == ModelSwitch::Kind::cleanup ? CleanupCatalog::canonicalID(storedID)
                                                                 : STTCatalog::canonicalID(storedID);
    if (canonical == storedID) return std::nullopt;
    const ModelSwitch change = ModelSwitch::make(kind, storedID, canonical, clock.now());
    ModelNotices::record(defaults, change);
    return change;
}

std::optional<ModelSwitch> transcriptionSwitch(const std::exception& after, const QString& modelID,
                                               Defaults& defaults, const Clock& clock) {
    if (!ModelGone::isModelGone(after)) return std::nullopt;
    const std::optional<CatalogEntry> entry = ModelCatalog::transcription().replacement(modelID, {});
    const std::optional<STTModel> next = entry ? STTModel::fromCatalogEntry(*entry) : std::nullopt;
    if (!next) return std::nullopt;
    const ModelSwitch change =
        ModelSwitch::make(ModelSwitch::Kind::transcription, modelID, next->id(), clock.now());
    ModelNotices::record(defaults, change);
    return change;
}

} // namespace lark::ModelHealing
