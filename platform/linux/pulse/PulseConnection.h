#pragma once

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <functional>
#include <memory>

namespace lark {

// One connection to the sound server (PulseAudio, or PipeWire's PulseAudio service) with its own
// event thread, on which all stream callbacks run. Kept across takes; a connection that dropped is
// replaced on the next take.
class PulseConnection {
public:
    // How long one exchange with the server (connecting, a query, opening a stream) may take. A server
    // that accepts the connection and then never answers (stopped, hung) is given up after it.
    static constexpr pa_usec_t replyBound = 1'000'000;

    // Connects or throws AudioEngineError with the server's reason. The event thread carries
    // `threadName` (at most 15 characters show in the process's thread list).
    static std::shared_ptr<PulseConnection> connect(const char* threadName = "wl-capture-io");
    ~PulseConnection();

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    pa_context* context() const { return context_; }
    // Connected, and no exchange was given up since: a server that once did not answer in time is
    // reconnected for the next take.
    bool isReady() const;

    // Waits on the event thread's lock (held by the caller) until `done` holds, the event thread
    // signals in between; false once `bound` microseconds have passed without it, and the connection
    // counts as stalled from then on.
    bool waitUntil(const std::function<bool()>& done, pa_usec_t bound = replyBound);
    // Waits as waitUntil until `op` has finished and unrefs it; an operation given up is cancelled,
    // so its callback never runs. A null `op` (the request could not be sent) gives false.
    bool waitFor(pa_operation* op, pa_usec_t bound = replyBound);

private:
    PulseConnection() = default;

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    bool stalled_ = false; // under the event thread's lock
};

// Holds the event thread's lock for a scope.
class PulseLock {
public:
    explicit PulseLock(const PulseConnection& connection)
        : mainloop_(connection.mainloop()) {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~PulseLock() { pa_threaded_mainloop_unlock(mainloop_); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

} // namespace lark
