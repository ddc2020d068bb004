// The work between key release and upload: turning the captured take into the 16 kHz WAV image, today
// on the capture thread block by block, and before in one pass at the end.
#include "kit/capture/AudioRecorder.h"
#include "kit/capture/Resampler.h"
#include "kit/capture/WavTake.h"
#include "tests/support/FakeTimers.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> tone(double seconds, double rate) {
    std::vector<float> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / rate));
    return samples;
}

void BM_ResampleHighQuality(benchmark::State& state) {
    const double rate = double(state.range(0));
    const std::vector<float> take = tone(60, rate);
    for (auto _ : state)
        benchmark::DoNotOptimize(lark::makeWAV(lark::resampleToInt16(take, rate), 16000));
}
BENCHMARK(BM_ResampleHighQuality)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

void BM_ResampleLinear(benchmark::State& state) {
    const double rate = double(state.range(0));
    const std::vector<float> take = tone(60, rate);
    for (auto _ : state)
        benchmark::DoNotOptimize(lark::makeWAV(lark::linearResampleToInt16(take, rate), 16000));
}
BENCHMARK(BM_ResampleLinear)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

// An engine that hands a prepared take to the tap in 2048-frame blocks when it starts.
class PreparedEngine final : public lark::AudioEngine {
public:
    explicit PreparedEngine(const std::vector<float>& take)
        : take_(take) {}
    lark::AudioInputFormat inputFormat() override { return {48000, 1}; }
    void installTap(int frames, lark::AudioTapHandler handler) override {
        frames_ = frames;
        handler_ = std::move(handler);
    }
    void start() override {
        for (size_t at = 0; at < take_.size(); at += size_t(frames_)) {
            const float* channel = take_.data() + at;
            const int count = int(std::min(size_t(frames_), take_.size() - at));
            handler_(lark::AudioTapBuffer{&channel, 1, count});
        }
    }
    void stop() override {}
    void removeTap() override { handler_ = nullptr; }

private:
    const std::vector<float>& take_;
    int frames_ = 2048;
    lark::AudioTapHandler handler_;
};

class PreparedEngines final : public lark::AudioEngineFactory {
public:
    explicit PreparedEngines(const std::vector<float>& take)
        : take_(take) {}
    std::unique_ptr<lark::AudioEngine> makeEngine() override {
        return std::make_unique<PreparedEngine>(take_);
    }

private:
    const std::vector<float>& take_;
};

// The capture thread's share of one 2048-frame block: levels and conversion.
void BM_SinkAppendOneBlock(benchmark::State& state) {
    const std::vector<float> block = tone(2048.0 / 48000, 48000);
    const float* channel = block.data();
    lark::SampleSink sink;
    sink.reset(48000);
    int blocks = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sink.append(lark::AudioTapBuffer{&channel, 1, int(block.size())}));
        // A new take every five minutes or so, as the recorder would start one.
        if (++blocks == 7000) {
            state.PauseTiming();
            sink.reset(48000);
            blocks = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SinkAppendOneBlock)->Unit(benchmark::kMicrosecond);

// From stop() to its answer on the main thread, for a take of the given seconds at 48 kHz: the hop to
// the capture thread, the figures, what the resampler still holds, the WAV image and the hop back. The
// engine answers at once: a sound server that does not is measured by the desktop's capture benchmark.
void BM_RecorderStop(benchmark::State& state) {
    const std::vector<float> take = tone(double(state.range(0)), 48000);
    PreparedEngines engines(take);
    lark::GrantedMicrophoneAccess microphone;
    lark::test::FakeTimers timers; // the bound never passes here
    lark::AudioRecorder recorder(engines, microphone, timers);
    for (auto _ : state) {
        state.PauseTiming();
        recorder.start();
        recorder.waitForCapture();
        QCoreApplication::processEvents(); // the start's answer and the take's level updates
        state.ResumeTiming();
        bool answered = false;
        recorder.stop([&answered](std::optional<QByteArray> wav, std::exception_ptr) {
            benchmark::DoNotOptimize(wav);
            answered = true;
        });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
// Each take is captured and converted anew with timing paused: a few runs are enough.
BENCHMARK(BM_RecorderStop)->Arg(60)->Arg(300)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
