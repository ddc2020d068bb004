#pragma once

#include "kit/models/ModelSwitch.h"
#include "kit/models/STTModel.h"
#include "kit/platform/Clock.h"
#include "kit/storage/Defaults.h"
#include "kit/transcription/TranscriptionRequest.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

// Switches the user to another model of the same provider when the provider reports a model gone.
namespace lark::ModelHealing {

// One transcription attempt; throws what the transcription client throws.
using Send = std::function<QString(const TranscriptionRequest&, const STTModel&, const QString& apiKey)>;
// Told of each switch before the next attempt.
using OnSwitch = std::function<void(const ModelSwitch&)>;

struct Result {
    QString text;
    STTModel model; // the model that produced the text
};

// Sends the take, and after each "model gone" answer switches to the catalog's replacement (at most
// three switches, so four attempts), recording each switch. When it gives up it rethrows the
// provider's error unchanged. Runs on the caller's worker thread.
Result transcribe(const TranscriptionRequest& request, const STTModel& model, const QString& apiKey,
                  const Send& send, const OnSwitch& onSwitch, Defaults& defaults,
                  const Clock& clock = Clock::system());

// The switch from `storedID` to its canonical form after a catalog change, recorded; nothing when it
// is already canonical.
std::optional<ModelSwitch> catalogSwitch(ModelSwitch::Kind kind, const QString& storedID, Defaults& defaults,
                                         const Clock& clock = Clock::system());

// One healing step for `after`, recorded; nothing unless it means the model is gone and the catalog
// has a replacement.
std::optional<ModelSwitch> transcriptionSwitch(const std::exception& after, const QString& modelID,
                                               Defaults& defaults, const Clock& clock = Clock::system());

} // namespace lark::ModelHealing
