#pragma once

#include "app/platform/AudioOutput.h"
#include "platform/linux/pulse/PulseConnection.h"

#include <memory>

namespace lark {

// Plays sounds on the default output through the sound server, one stream per sound, over one kept
// connection that is made again when it dropped.
class PulseAudioOutput final : public AudioOutput {
public:
    std::unique_ptr<AudioPlayback> play(PcmAudio audio, std::function<void()> finished) override;

private:
    std::shared_ptr<PulseConnection> connection_;
};

} // namespace lark
