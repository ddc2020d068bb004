// The live take: a finished recording on its way to the history.
#include "app/controller/AppState.h"

namespace lark {

void AppState::transcribeTake(const STTModel&, const TranscriptionRequest&,
                              const std::optional<QString>& pendingPath, const QByteArray&) {
    // Until the take is transcribed here, it waits on disk for the retry pass.
    liveTakeTask_ = services_.timers.schedule(0, [this, pendingPath] {
        if (pendingPath) liveTakes_.remove(*pendingPath);
        setDictation(DictationState::idle());
        refreshPill();
        scheduleRetry(0);
    });
}

} // namespace lark
