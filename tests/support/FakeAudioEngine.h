#pragma once

#include "kit/platform/AudioEngine.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lark::test {

class FakeAudioEngineFactory;

// An engine whose format, start failures and silences the test scripts and whose tap the test feeds.
// The recorder calls it on its capture thread while the test feeds it from the main thread.
class FakeAudioEngine final : public AudioEngine {
public:
    explicit FakeAudioEngine(FakeAudioEngineFactory& factory)
        : factory_(factory) {}
    ~FakeAudioEngine() override;

    AudioInputFormat inputFormat() override;
    void installTap(int bufferFrames, AudioTapHandler handler) override;
    void start() override;
    void stop() override;
    void removeTap() override;

    int tapBufferFrames = 0;

private:
    friend class FakeAudioEngineFactory;
    FakeAudioEngineFactory& factory_;
    AudioTapHandler handler_; // under the factory's mutex
};

class FakeAudioEngineFactory final : public AudioEngineFactory {
public:
    ~FakeAudioEngineFactory() override;

    std::unique_ptr<AudioEngine> makeEngine() override;

    // One block of audio, one list per channel, delivered to the running engine's tap on the calling
    // thread; nothing when no engine runs.
    void deliver(const std::vector<std::vector<float>>& channels);
    // A block without float data.
    void deliverEmpty(int frames);
    // Whether an engine has started and not stopped.
    bool isRunning() const;

    // Script
    AudioInputFormat format{48000, 1};
    std::atomic<int> startFailures = 0; // the first N starts fail
    std::string startError = "The audio device is busy.";
    // A sound server that does not answer: starts (stops) wait until answerHeld(), or a guard of a
    // minute. A held start then goes on as scripted; a held stop stops.
    std::atomic<bool> holdStarts = false;
    std::atomic<bool> holdStops = false;
    // The server answers again: every held call goes on, and later ones are not held (until the test
    // sets a hold again).
    void answerHeld();
    // How many calls wait now.
    int held() const;

    // Observations
    std::atomic<int> enginesMade = 0;
    std::atomic<int> startAttempts = 0;
    std::atomic<int> stops = 0;

private:
    friend class FakeAudioEngine;
    void waitIfHeld(const std::atomic<bool>& hold);

    mutable std::mutex mutex_;
    std::condition_variable answered_;
    quint64 answers_ = 0; // how often answerHeld() was called
    int held_ = 0;
    FakeAudioEngine* running_ = nullptr;
};

} // namespace lark::test
