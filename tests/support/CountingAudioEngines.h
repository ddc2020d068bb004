/*
 * Wraps an audio engine factory so that each engine it makes forwards its calls to an engine of
 * the inner factory. The one call it changes is installTap, which puts a counting step in front of
 * the caller's handler; all engines of a factory add to the same total.
 */
#pragma once

#include "kit/platform/AudioEngine.h"

#include <atomic>
#include <memory>

namespace lark::test {

// Engines of another factory whose taps count the frames they are handed, so a test or benchmark
// knows how much audio reached the recorder.
class CountingAudioEngines final : public AudioEngineFactory {
public:
    explicit CountingAudioEngines(AudioEngineFactory& inner)
        : inner_(inner) {}

    std::unique_ptr<AudioEngine> makeEngine() override { return std::make_unique<Engine>(*this); }

    // Atomic because taps may deliver on an audio thread while the test reads the total.
    std::atomic<long> frames = 0;

private:
    class Engine final : public AudioEngine {
    public:
        explicit Engine(CountingAudioEngines& owner)
            : owner_(owner)
            , inner_(owner.inner_.makeEngine()) {}
        AudioInputFormat inputFormat() override { return inner_->inputFormat(); }
        void installTap(int bufferFrames, AudioTapHandler handler) override {
            // The tap holds a reference to the factory's counter, so the factory must outlive its
            // engines and their taps.
            inner_->installTap(bufferFrames, [&frames = owner_.frames,
                                              handler = std::move(handler)](const AudioTapBuffer& buffer) {
                // Counted before the handler runs, so the handler already sees a total that
                // includes its own buffer.
                frames += buffer.frameLength;
                handler(buffer);
            });
        }
        void start() override { inner_->start(); }
        void stop() override { inner_->stop(); }
        void removeTap() override { inner_->removeTap(); }

    private:
        CountingAudioEngines& owner_;
        std::unique_ptr<AudioEngine> inner_;
    };

    AudioEngineFactory& inner_;
};

} // namespace lark::test
