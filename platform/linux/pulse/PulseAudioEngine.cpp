/*
 * Records the default source and hands its samples to a tap in blocks, one float array per
 * channel. inputFormat asks the server for rate and channel count, and start opens a stream in
 * that format. From then on the event thread runs onRead, which feeds consume, which calls
 * deliverBlock whenever a block is full. stop first waits for audio captured so far, then delivers
 * the partial block and closes the stream. The stream and block state are shared with the event
 * thread, whose callbacks run with the connection's lock held.
 */
#include "platform/linux/pulse/PulseAudioEngine.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <string>

namespace lark {

namespace {

// Small fragments keep the delay between capture and delivery, and so the wait at stop, short.
constexpr pa_usec_t fragmentMicroseconds = 20'000;
// How long stop waits at most beyond the reported latency for the last captured audio, and for the
// server's latency figure itself.
constexpr pa_usec_t drainGraceMicroseconds = 250'000;

// The same words as the recorder's own bound, so the user reads one sentence for one fault.
const char* const notAnswering = "The microphone is not answering.";

// Collects the answers to two queries, written from the event thread. It lives on inputFormat's
// stack, so no callback may run after that method returns; waitFor ensures this by cancelling an
// operation it gives up.
struct SourceQuery {
    const PulseConnection* connection = nullptr;
    std::string name;
    pa_sample_spec spec{};
    bool found = false;
};

// The name is copied because the info struct is valid only during the callback. Without a default
// source it stays empty.
void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* query = static_cast<SourceQuery*>(userdata);
    if (info && info->default_source_name) query->name = info->default_source_name;
    pa_threaded_mainloop_signal(query->connection->mainloop(), 0);
}

// Runs with eol 0 for the source and with a nonzero eol to end the list or report an error, so
// `found`, not the finished operation, tells whether a source exists.
void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* query = static_cast<SourceQuery*>(userdata);
    if (eol == 0 && info) {
        query->spec = info->sample_spec;
        query->found = true;
    }
    pa_threaded_mainloop_signal(query->connection->mainloop(), 0);
}

// Lives on the waiting method's stack, so its time event must be freed before that method returns.
struct DrainTimer {
    pa_threaded_mainloop* mainloop = nullptr;
    bool expired = false;
};

void onDrainTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* timer = static_cast<DrainTimer*>(userdata);
    timer->expired = true;
    pa_threaded_mainloop_signal(timer->mainloop, 0);
}

std::string serverError(const PulseConnection& connection, const char* what) {
    return std::string(what) + ": " + pa_strerror(pa_context_errno(connection.context()));
}

} // namespace

// The caller must hold the connection's lock. The callbacks go first, since disconnecting changes
// the stream's state and would otherwise call back into the engine.
void PulseAudioEngine::StreamDeleter::operator()(pa_stream* stream) const {
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

PulseAudioEngine::PulseAudioEngine(std::shared_ptr<PulseConnection> connection)
    : connection_(std::move(connection)) {}

// The explicit reset closes the stream while the lock is held; left to the member's own
// destruction, that would happen after the lock is released.
PulseAudioEngine::~PulseAudioEngine() {
    PulseLock lock(*connection_);
    stream_.reset();
}

AudioInputFormat PulseAudioEngine::inputFormat() {
    PulseLock lock(*connection_);
    SourceQuery query;
    query.connection = connection_.get();
    if (!connection_->waitFor(pa_context_get_server_info(connection_->context(), onServerInfo, &query)))
        throw AudioEngineError(notAnswering);
    if (query.name.empty()) return {};
    if (!connection_->waitFor(pa_context_get_source_info_by_name(connection_->context(), query.name.c_str(),
                                                                 onSourceInfo, &query)))
        throw AudioEngineError(notAnswering);
    if (!query.found) return {};
    format_ = {double(query.spec.rate), int(query.spec.channels)};
    return format_;
}

// Call it before start, which sizes block_ from blockFrames_. The minimum of 1 matters: with 0,
// blockFill_ would step to 1 without ever matching, and consume would write beyond the block.
void PulseAudioEngine::installTap(int bufferFrames, AudioTapHandler handler) {
    PulseLock lock(*connection_);
    blockFrames_ = std::max(bufferFrames, 1);
    handler_ = std::move(handler);
}

// Blocks completed from here on are dropped, as is the partial one from stop.
void PulseAudioEngine::removeTap() {
    PulseLock lock(*connection_);
    handler_ = nullptr;
}

void PulseAudioEngine::start() {
    // A format found earlier is used as it is. The query runs before the lock below because
    // inputFormat takes the lock itself, and it leaves format_ untouched when no source is found,
    // hence the second check.
    if (!(format_.sampleRate > 0) || format_.channelCount < 1) inputFormat();
    if (!(format_.sampleRate > 0) || format_.channelCount < 1)
        throw AudioEngineError("No audio input device available.");

    PulseLock lock(*connection_);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(format_.sampleRate),
                              uint8_t(format_.channelCount)};
    // The stream's name is what the desktop's sound settings show as the recording program.
    stream_.reset(pa_stream_new(connection_->context(), "Wordlark", &spec, nullptr));
    if (!stream_) throw AudioEngineError(serverError(*connection_, "Cannot open the microphone"));

    block_.assign(size_t(format_.channelCount), std::vector<float>(size_t(blockFrames_)));
    blockFill_ = 0;
    framesRead_ = 0;
    pa_stream_set_read_callback(stream_.get(), onRead, this);
    pa_stream_set_state_callback(stream_.get(), onStateChange, this);

    // uint32_t(-1) leaves a value to the server; only fragsize is chosen here. At 48000 Hz with 2
    // float channels a frame has 8 bytes, so 20 ms are 960 frames or 7680 bytes.
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    // Fragments of a whole block (43 ms) would wake this process half as often, but stop then waits up
    // to a block for the last audio, on every dictation's road; stop asks for the timing it needs itself
    // rather than have it sent all along.
    attributes.fragsize = uint32_t(pa_usec_to_bytes(fragmentMicroseconds, &spec));
    const auto flags = PA_STREAM_ADJUST_LATENCY;
    if (pa_stream_connect_record(stream_.get(), nullptr, &attributes, flags) < 0) {
        const std::string error = serverError(*connection_, "Cannot open the microphone");
        stream_.reset();
        throw AudioEngineError(error);
    }
    pa_stream* stream = stream_.get();
    const bool settled = connection_->waitUntil([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (settled && pa_stream_get_state(stream) == PA_STREAM_READY) return;
    // An unsettled wait ran out of time without the server reporting an error, so there is no
    // reason of its own to quote.
    const std::string error =
        settled ? serverError(*connection_, "Cannot open the microphone") : notAnswering;
    stream_.reset();
    throw AudioEngineError(error);
}

// Does nothing without a stream, so a repeated call is harmless. The last, partial block reaches
// the handler on the calling thread with the lock held, unlike the earlier ones.
void PulseAudioEngine::stop() {
    PulseLock lock(*connection_);
    if (!stream_) return;
    waitForFramesUpToNow();
    if (blockFill_ > 0) deliverBlock();
    stream_.reset();
}

// Audio captured before this moment may still sit in the server; wait until it has been read.
void PulseAudioEngine::waitForFramesUpToNow() {
    if (pa_stream_get_state(stream_.get()) != PA_STREAM_READY) return;
    // When this wait runs out, the connection also counts as stalled, and the factory's next
    // makeEngine replaces it.
    pa_operation* timing = pa_stream_update_timing_info(
        stream_.get(),
        [](pa_stream*, int, void* mainloop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
        },
        connection_->mainloop());
    // A server that does not answer (stopped, hung) has captured nothing more for us: the take is
    // what arrived.
    if (!connection_->waitFor(timing, drainGraceMicroseconds)) return;
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_.get(), &latency, &negative) < 0 || negative) return;

    // The latency is the age of the audio now being read, converted to frames still to come: 30000
    // microseconds at 48000 Hz add 1440 frames to framesRead_.
    const auto target = framesRead_ + (unsigned long long)(double(latency) * format_.sampleRate / 1e6);
    DrainTimer timer;
    timer.mainloop = connection_->mainloop();
    pa_time_event* deadline = pa_context_rttime_new(
        connection_->context(), pa_rtclock_now() + latency + drainGraceMicroseconds, onDrainTimeout, &timer);
    // Waiting releases the lock, which lets onRead advance framesRead_. A stream that fails ends
    // the loop through onStateChange's signal.
    while (framesRead_ < target && !timer.expired && pa_stream_get_state(stream_.get()) == PA_STREAM_READY)
        pa_threaded_mainloop_wait(connection_->mainloop());
    if (deadline) pa_threaded_mainloop_get_api(connection_->mainloop())->time_free(deadline);
}

void PulseAudioEngine::onStateChange(pa_stream*, void* engine) {
    pa_threaded_mainloop_signal(static_cast<PulseAudioEngine*>(engine)->connection_->mainloop(), 0);
}

void PulseAudioEngine::onRead(pa_stream* stream, size_t, void* userdata) {
    auto* engine = static_cast<PulseAudioEngine*>(userdata);
    const size_t frameBytes = sizeof(float) * size_t(engine->format_.channelCount);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes mean that nothing is buffered, and then there is nothing to drop either. A
        // null pointer with a nonzero size is a hole, which must be dropped like data or the next
        // peek would return it again.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
        if (data) {
            engine->consume(static_cast<const float*>(data), bytes / frameBytes);
        } else {
            // A hole in the stream: keep the take's timing with silence.
            const std::vector<float> silence(bytes / sizeof(float), 0.0f);
            engine->consume(silence.data(), bytes / frameBytes);
        }
        pa_stream_drop(stream);
    }
    pa_threaded_mainloop_signal(engine->connection_->mainloop(), 0);
}

// Splits interleaved frames into the channel arrays, across fragment borders. With blocks of 2048
// and fragments of 960 frames, the third fragment completes a block after 128 frames and leaves
// 832 in the next.
void PulseAudioEngine::consume(const float* interleaved, size_t frames) {
    const auto channels = size_t(format_.channelCount);
    for (size_t frame = 0; frame < frames; ++frame) {
        for (size_t channel = 0; channel < channels; ++channel)
            block_[channel][size_t(blockFill_)] = interleaved[frame * channels + channel];
        if (++blockFill_ == blockFrames_) deliverBlock();
    }
    framesRead_ += frames;
}

// The handler gets pointers into block_, which later frames overwrite, so they hold good only
// during the call. The frame count is blockFill_, which is below blockFrames_ for the last block
// of a take.
void PulseAudioEngine::deliverBlock() {
    std::vector<const float*> channels;
    for (const auto& channel : block_)
        channels.push_back(channel.data());
    if (handler_) handler_(AudioTapBuffer{channels.data(), int(channels.size()), blockFill_});
    blockFill_ = 0;
}

std::unique_ptr<AudioEngine> PulseAudioEngineFactory::makeEngine() {
    // Engines made earlier keep their old connection alive through their own shared pointer.
    if (!connection_ || !connection_->isReady()) connection_ = PulseConnection::connect();
    return std::make_unique<PulseAudioEngine>(connection_);
}

} // namespace lark
