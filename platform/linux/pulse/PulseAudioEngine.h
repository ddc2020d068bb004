#pragma once

#include "kit/platform/AudioEngine.h"
#include "platform/linux/pulse/PulseConnection.h"

#include <pulse/stream.h>

#include <memory>
#include <vector>

namespace lark {

// Records the default source through the sound server: float32 at the source's own rate and
// channel count, delivered to the tap in blocks from the connection's event thread.
class PulseAudioEngine final : public AudioEngine {
public:
    explicit PulseAudioEngine(std::shared_ptr<PulseConnection> connection);
    ~PulseAudioEngine() override;

    AudioInputFormat inputFormat() override;
    void installTap(int bufferFrames, AudioTapHandler handler) override;
    void start() override;
    void stop() override;
    void removeTap() override;

private:
    struct StreamDeleter {
        void operator()(pa_stream* stream) const;
    };

    static void onRead(pa_stream* stream, size_t bytes, void* engine);
    static void onStateChange(pa_stream* stream, void* engine);
    void consume(const float* interleaved, size_t frames);
    void deliverBlock();
    void waitForFramesUpToNow();

    std::shared_ptr<PulseConnection> connection_;
    std::unique_ptr<pa_stream, StreamDeleter> stream_;
    AudioInputFormat format_;
    AudioTapHandler handler_;
    int blockFrames_ = 2048;
    std::vector<std::vector<float>> block_;
    int blockFill_ = 0;
    unsigned long long framesRead_ = 0;
};

// Makes engines that share one kept connection to the sound server.
class PulseAudioEngineFactory final : public AudioEngineFactory {
public:
    // Throws AudioEngineError when the sound server cannot be reached or does not answer in time; a
    // connection that stopped answering is replaced.
    std::unique_ptr<AudioEngine> makeEngine() override;

private:
    std::shared_ptr<PulseConnection> connection_;
};

} // namespace lark
