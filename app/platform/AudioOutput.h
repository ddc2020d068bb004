#pragma once

#include "kit/capture/WavReader.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace lark {

// A failure of the sound output, with a text for the debug log.
class AudioOutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One sound that plays; destroying it silences it at once.
class AudioPlayback {
public:
    virtual ~AudioPlayback() = default;
};

// The desktop's sound output, where kept dictations are played back.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Starts playing `audio` on the default output. `finished` runs once, on any thread, when the last
    // sample has sounded or the output gave up the sound; never after the playback is destroyed.
    // Throws AudioOutputError when the output cannot play.
    virtual std::unique_ptr<AudioPlayback> play(PcmAudio audio, std::function<void()> finished) = 0;
};

} // namespace lark
