/*
 * Plays PCM sounds, one stream each, and reports the end of each at most once. play renews the
 * connection if needed, then start opens the stream and waits until it is ready. The server's
 * write requests pull the samples through onWrite, the last piece starts a drain, and the drain's
 * callback leads to finish. A stream that the server drops ends in finish as well. The progress
 * fields are shared with the event thread and change under the connection's lock.
 */
#include "platform/linux/pulse/PulseAudioOutput.h"

#include "kit/platform/AudioEngine.h"

#include <pulse/error.h>
#include <pulse/stream.h>

#include <algorithm>
#include <string>

namespace lark {

namespace {

// One stream that plays one sound. Its callbacks run on the connection's event thread under its
// lock; the destructor takes that lock, so no callback runs once it has returned.
class PulsePlayback final : public AudioPlayback {
public:
    PulsePlayback(std::shared_ptr<PulseConnection> connection, PcmAudio audio, std::function<void()> finished)
        : connection_(std::move(connection))
        , audio_(std::move(audio))
        , finished_(std::move(finished)) {}

    // Destroying a playback early cuts the sound off without calling `finished`. The drain is
    // cancelled first, so onDrained cannot run with a pointer to a destroyed object.
    ~PulsePlayback() override {
        PulseLock lock(*connection_);
        if (drain_) {
            pa_operation_cancel(drain_);
            pa_operation_unref(drain_);
        }
        if (stream_) {
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
    }

    // Connects the stream and waits until it plays; throws AudioOutputError when it cannot.
    void start() {
        PulseLock lock(*connection_);
        pa_sample_spec spec{PA_SAMPLE_S16LE, quint32(audio_.sampleRate), quint8(audio_.channelCount)};
        // Rejects, for example, a rate or channel count of 0 before a stream is made from it.
        if (!pa_sample_spec_valid(&spec)) throw AudioOutputError("The audio's format cannot be played.");
        stream_ = pa_stream_new(connection_->context(), "Dictation playback", &spec, nullptr);
        if (!stream_) throw AudioOutputError(serverError("Cannot open a sound stream"));
        pa_stream_set_state_callback(stream_, onStateChange, this);
        pa_stream_set_write_callback(stream_, onWrite, this);
        if (pa_stream_connect_playback(stream_, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
            throw AudioOutputError(serverError("Cannot play on the sound server"));
        // Each wait releases the lock so that the event thread can move the stream on;
        // onStateChange signals after every change, and the state is then read again.
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state))
                throw AudioOutputError(serverError("Cannot play on the sound server"));
            pa_threaded_mainloop_wait(connection_->mainloop());
        }
        // An empty sound has nothing to write, so no write request would ever end it.
        if (audio_.samples.isEmpty()) startDrain();
    }

private:
    std::string serverError(const char* what) const {
        return std::string(what) + ": " + pa_strerror(pa_context_errno(connection_->context()));
    }

    static void onStateChange(pa_stream* stream, void* userdata) {
        auto* playback = static_cast<PulsePlayback*>(userdata);
        // The server may drop a stream (its output went away): the sound has ended then too.
        if (pa_stream_get_state(stream) == PA_STREAM_FAILED ||
            pa_stream_get_state(stream) == PA_STREAM_TERMINATED)
            playback->finish();
        pa_threaded_mainloop_signal(playback->connection_->mainloop(), 0);
    }

    // Writes no more than the server asks for. A sound of 10000 bytes with requests of 4096 goes
    // out as 4096, 4096 and 1808 bytes, and the last call starts the drain.
    static void onWrite(pa_stream* stream, size_t bytes, void* userdata) {
        auto* playback = static_cast<PulsePlayback*>(userdata);
        const qsizetype left = playback->audio_.samples.size() - playback->written_;
        const qsizetype count = std::min<qsizetype>(left, qsizetype(bytes));
        if (count > 0) {
            // The server copies the bytes.
            pa_stream_write(stream, playback->audio_.samples.constData() + playback->written_, size_t(count),
                            nullptr, 0, PA_SEEK_RELATIVE);
            playback->written_ += count;
        }
        if (playback->written_ == playback->audio_.samples.size()) playback->startDrain();
    }

    // A second call returns at once, so a stream has one drain at most. If the drain cannot be
    // requested, no callback would come, so the sound is ended here.
    void startDrain() {
        if (drain_ || ended_) return;
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        drain_ = pa_stream_drain(stream_, onDrained, this);
        if (!drain_) finish();
    }

    static void onDrained(pa_stream*, int, void* userdata) {
        static_cast<PulsePlayback*>(userdata)->finish();
    }

    // Reached from the drain and from a failed or terminated stream; ended_ lets only the first
    // through. From a stream callback, finished_ runs on the event thread with the lock held.
    void finish() {
        if (ended_) return;
        ended_ = true;
        if (finished_) finished_();
    }

    std::shared_ptr<PulseConnection> connection_;
    PcmAudio audio_;
    std::function<void()> finished_;
    pa_stream* stream_ = nullptr;
    pa_operation* drain_ = nullptr;
    // Bytes handed to the server so far, from 0 up to the size of the samples.
    qsizetype written_ = 0;
    bool ended_ = false;
};

} // namespace

std::unique_ptr<AudioPlayback> PulseAudioOutput::play(PcmAudio audio, std::function<void()> finished) {
    try {
        if (!connection_ || !connection_->isReady()) connection_ = PulseConnection::connect("wl-playback");
    } catch (const AudioEngineError& error) {
        // When connect throws, connection_ still holds the unusable connection; it is let go here,
        // and the error becomes the type that callers of play expect.
        connection_.reset();
        throw AudioOutputError(error.what());
    }
    auto playback = std::make_unique<PulsePlayback>(connection_, std::move(audio), std::move(finished));
    playback->start();
    return playback;
}

} // namespace lark
