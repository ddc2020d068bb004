#pragma once

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <memory>

namespace lark {

// One connection to the sound server (PulseAudio, or PipeWire's PulseAudio service) with its own
// event thread, on which all stream callbacks run. Kept across takes; a connection that dropped is
// replaced on the next take.
class PulseConnection {
public:
    // Connects or throws AudioEngineError with the server's reason. The event thread carries
    // `threadName`.
    static std::shared_ptr<PulseConnection> connect(const char* threadName = "wordlark-capture");
    ~PulseConnection();

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    pa_context* context() const { return context_; }
    bool isReady() const;

    // Waits on the event thread's lock (held by the caller) until `op` has finished; unrefs it.
    void waitFor(pa_operation* op) const;

private:
    PulseConnection() = default;

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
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
