/*
 * Plays a scripted audio engine whose shared state sits in the factory under one mutex. start()
 * makes an engine the running one, and deliver() hands blocks to that engine's tap on the calling
 * thread. Starts and stops first go through waitIfHeld(), which blocks while a hold is set until
 * answerHeld() is called. The factory must outlive its engines, because even their destructor
 * locks its mutex.
 */
#include "tests/support/FakeAudioEngine.h"

namespace lark::test {

FakeAudioEngine::~FakeAudioEngine() {
    std::lock_guard lock(factory_.mutex_);
    // An engine clears the pointer only if it is the current one, so destroying an older engine
    // leaves a newer running one in place.
    if (factory_.running_ == this) factory_.running_ = nullptr;
}

AudioInputFormat FakeAudioEngine::inputFormat() {
    return factory_.format;
}

void FakeAudioEngine::installTap(int bufferFrames, AudioTapHandler handler) {
    std::lock_guard lock(factory_.mutex_);
    tapBufferFrames = bufferFrames;
    handler_ = std::move(handler);
}

void FakeAudioEngine::removeTap() {
    std::lock_guard lock(factory_.mutex_);
    handler_ = nullptr;
}

void FakeAudioEngine::start() {
    // Waits before the lock below is taken, since waitIfHeld() locks the same non-recursive mutex.
    factory_.waitIfHeld(factory_.holdStarts);
    ++factory_.startAttempts;
    // Failed attempts count too: with startFailures at 2, attempts 1 and 2 throw without touching
    // running_, and attempt 3 starts.
    if (factory_.startAttempts <= factory_.startFailures) throw AudioEngineError(factory_.startError);
    std::lock_guard lock(factory_.mutex_);
    factory_.running_ = this;
}

void FakeAudioEngine::stop() {
    factory_.waitIfHeld(factory_.holdStops);
    ++factory_.stops;
    std::lock_guard lock(factory_.mutex_);
    if (factory_.running_ == this) factory_.running_ = nullptr;
}

FakeAudioEngineFactory::~FakeAudioEngineFactory() {
    answerHeld();
}

std::unique_ptr<AudioEngine> FakeAudioEngineFactory::makeEngine() {
    ++enginesMade;
    return std::make_unique<FakeAudioEngine>(*this);
}

void FakeAudioEngineFactory::deliver(const std::vector<std::vector<float>>& channels) {
    // The handler runs under this lock, so removeTap() on another thread returns only once the
    // current block is done. A handler must not call back into methods that take the mutex.
    std::lock_guard lock(mutex_);
    if (!running_ || !running_->handler_) return;
    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back(channel.data());
    // The first channel sets the frame count, so the others must be at least as long.
    const int frames = channels.empty() ? 0 : int(channels[0].size());
    running_->handler_(AudioTapBuffer{pointers.data(), int(pointers.size()), frames});
}

void FakeAudioEngineFactory::deliverEmpty(int frames) {
    std::lock_guard lock(mutex_);
    if (running_ && running_->handler_) running_->handler_(AudioTapBuffer{nullptr, 0, frames});
}

bool FakeAudioEngineFactory::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_ != nullptr;
}

void FakeAudioEngineFactory::answerHeld() {
    std::lock_guard lock(mutex_);
    holdStarts = false;
    holdStops = false;
    ++answers_;
    answered_.notify_all();
}

int FakeAudioEngineFactory::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void FakeAudioEngineFactory::waitIfHeld(const std::atomic<bool>& hold) {
    std::unique_lock lock(mutex_);
    if (!hold) return;
    ++held_;
    // Waiting for the count to move on from this value, say from 3 to 4, releases the call even if
    // the test sets the hold again at once.
    const quint64 answers = answers_;
    // The guard only keeps a test that forgot to answer from hanging for good.
    answered_.wait_for(lock, std::chrono::minutes(1), [this, answers] { return answers_ != answers; });
    --held_;
}

} // namespace lark::test
