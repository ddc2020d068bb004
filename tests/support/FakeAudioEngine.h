#pragma once

#include "kit/platform/AudioEngine.h"

#include <memory>
#include <string>
#include <vector>

namespace lark::test {

class FakeAudioEngineFactory;

// An engine whose format and start failures the test scripts and whose tap the test feeds.
class FakeAudioEngine final : public AudioEngine {
public:
    explicit FakeAudioEngine(FakeAudioEngineFactory& factory)
        : factory_(factory) {}
    ~FakeAudioEngine() override;

    AudioInputFormat inputFormat() override;
    void installTap(int bufferFrames, AudioTapHandler handler) override;
    void start() override;
    void stop() override;
    void removeTap() override { handler_ = nullptr; }

    int tapBufferFrames = 0;
    AudioTapHandler handler_;

private:
    FakeAudioEngineFactory& factory_;
};

class FakeAudioEngineFactory final : public AudioEngineFactory {
public:
    std::unique_ptr<AudioEngine> makeEngine() override;

    // One block of audio, one list per channel,, delivered to the running engine's tap on the calling thread.
    void deliver(const std::vector<std::vector<float>>& channels);
    // A block without float data.
    void deliverEmpty(int frames);

    // Script
    AudioInputFormat format{48000, 1};
    int startFailures = 0; // the first N starts fail
    std::string startError = "The audio device is busy.";

    // Observations
    int enginesMade = 0;
    int startAttempts = 0;
    int stops = 0;
    FakeAudioEngine* running = nullptr;
};

} // namespace lark::test
