#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace lark {

// The capture format of the default input: its own rate and channel count, samples as 32-bit floats.
struct AudioInputFormat {
    double sampleRate = 0;
    int channelCount = 0;
};

// One block of captured audio, one array per channel (non-interleaved). `channels` is null when the
// block carries no float data.
struct AudioTapBuffer {
    const float* const* channels = nullptr;
    int channelCount = 0;
    int frameLength = 0;
};

// Called on the engine's capture thread for every block, in capture order.
using AudioTapHandler = std::function<void(const AudioTapBuffer&)>;

// A failure of the audio system, with a text that can be shown to the user.
class AudioEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One capture session of the default input. A fresh engine is made for every attempt to record.
// The recorder calls engines and their factory on its capture thread only, never on the main thread.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // The default input's format; a rate of 0 or no channel means there is no usable input.
    virtual AudioInputFormat inputFormat() = 0;
    // Blocks of `bufferFrames` frames in the input format go to `handler` once the engine runs.
    virtual void installTap(int bufferFrames, AudioTapHandler handler) = 0;
    // Starts capturing; throws AudioEngineError when the audio system refuses.
    virtual void start() = 0;
    // Stops capturing. Everything captured before this call has reached the tap when it returns; an
    // audio system that stops answering is not waited for beyond a short bound, and what reached the
    // tap by then is all there is.
    virtual void stop() = 0;
    virtual void removeTap() = 0;
};

// Makes a fresh engine for each activation attempt.
class AudioEngineFactory {
public:
    virtual ~AudioEngineFactory() = default;
    virtual std::unique_ptr<AudioEngine> makeEngine() = 0;
};

} // namespace lark
