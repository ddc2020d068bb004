#pragma once

#include "app/platform/AudioOutput.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lark::test {

// Records every sound it is asked to play; the test ends one with finish() (on any thread) and sees
// which are still sounding. A set `failure` makes the next play throw it.
class FakeAudioOutput final : public AudioOutput {
public:
    struct Sound {
        PcmAudio audio;
        std::function<void()> finished;
        bool sounding = true;
    };

    std::unique_ptr<AudioPlayback> play(PcmAudio audio, std::function<void()> finished) override {
        if (failure) {
            const std::string what = *failure;
            failure.reset();
            throw AudioOutputError(what);
        }
        sounds.push_back(std::make_shared<Sound>(Sound{std::move(audio), std::move(finished)}));
        return std::make_unique<Playback>(sounds.back());
    }

    // Reports the end of sound `index` as the output would.
    void finish(size_t index) { sounds.at(index)->finished(); }

    // How many sounds are playing now.
    int soundingCount() const {
        int count = 0;
        for (const auto& sound : sounds)
            count += sound->sounding ? 1 : 0;
        return count;
    }

    std::vector<std::shared_ptr<Sound>> sounds;
    std::optional<std::string> failure;

private:
    class Playback final : public AudioPlayback {
    public:
        explicit Playback(std::shared_ptr<Sound> sound)
            : sound_(std::move(sound)) {}
        ~Playback() override { sound_->sounding = false; }

    private:
        std::shared_ptr<Sound> sound_;
    };
};

} // namespace lark::test
