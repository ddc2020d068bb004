#include "tests/support/FakeAudioEngine.h"

namespace lark::test {

FakeAudioEngine::~FakeAudioEngine() {
    if (factory_.running == this) factory_.running = nullptr;
}

AudioInputFormat FakeAudioEngine::inputFormat() {
    return factory_.format;
}

void FakeAudioEngine::installTap(int bufferFrames, AudioTapHandler handler) {
    tapBufferFrames = bufferFrames;
    handler_ = std::move(handler);
}

void FakeAudioEngine::start() {
    ++factory_.startAttempts;
    if (factory_.startAttempts <= factory_.startFailures) throw AudioEngineError(factory_.startError);
    factory_.running = this;
}

void FakeAudioEngine::stop() {
    ++factory_.stops;
    if (factory_.running == this) factory_.running = nullptr;
}

std::unique_ptr<AudioEngine> FakeAudioEngineFactory::makeEngine() {
    ++enginesMade;
    return std::make_unique<FakeAudioEngine>(*this);
}

void FakeAudioEngineFactory::deliver(const std::vector<std::vector<float>>& channels) {
    if (!running || !running->handler_) return;
    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back(channel.data());
    const int frames = channels.empty() ? 0 : int(channels[0].size());
    running->handler_(AudioTapBuffer{pointers.data(), int(pointers.size()), frames});
}

void FakeAudioEngineFactory::deliverEmpty(int frames) {
    if (running && running->handler_) running->handler_(AudioTapBuffer{nullptr, 0, frames});
}

} // namespace lark::test
