#include "kit/models/ModelHealing.h"

#include "kit/models/CleanupCatalog.h"
#include "kit/models/ModelGone.h"
#include "kit/models/ModelNotices.h"
#include "kit/models/STTCatalog.h"
#include "kit/transcription/STTError.h"

#include <QSet>

namespace lark::ModelHealing {

namespace {

constexpr int maxSwitches = 3;

ModelSwitch recorded(ModelSwitch::Kind kind, const QString& fromID, const QString& toID, Defaults& defaults,
                     const Clock& clock) {
    const ModelSwitch change = ModelSwitch::make(kind, fromID, toID, clock.now());
    ModelNotices::record(defaults, change);
    return change;
}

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
            const std::optional<STTModel> next = STTCatalog::replacement(current.id(), tried);
            if (!next) throw;
            onSwitch(recorded(ModelSwitch::Kind::transcription, current.id(), next->id(), defaults, clock));
            current = *next;
        }
    }
}

std::optional<ModelSwitch> catalogSwitch(ModelSwitch::Kind kind, const QString& storedID, Defaults& defaults,
                                         const Clock& clock) {
    const QString canonical = kind == ModelSwitch::Kind::cleanup ? CleanupCatalog::canonicalID(storedID)
                                                                 : STTCatalog::canonicalID(storedID);
    if (canonical == storedID) return std::nullopt;
    return recorded(kind, storedID, canonical, defaults, clock);
}

std::optional<ModelSwitch> transcriptionSwitch(const std::exception& after, const QString& modelID,
                                               Defaults& defaults, const Clock& clock) {
    if (!ModelGone::isModelGone(after)) return std::nullopt;
    const std::optional<STTModel> next = STTCatalog::replacement(modelID, {});
    if (!next) return std::nullopt;
    return recorded(ModelSwitch::Kind::transcription, modelID, next->id(), defaults, clock);
}

} // namespace lark::ModelHealing
