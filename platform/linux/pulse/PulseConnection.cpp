/*
 * Opens a connection to the sound server with its own event thread and lets callers wait on it for
 * a bounded time. connect starts the thread, then requests the connection under the lock and waits
 * for it to settle. Callbacks and timers signal from the event thread, and waitUntil checks its
 * condition again after each signal. A wait that runs out sets stalled_, after which isReady stays
 * false.
 */
#include "platform/linux/pulse/PulseConnection.h"

#include "kit/platform/AudioEngine.h"

#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>

#include <string>

namespace lark {

namespace {
void signalOnStateChange(pa_context*, void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

struct Deadline {
    pa_threaded_mainloop* mainloop = nullptr;
    bool passed = false;
};

void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* deadline = static_cast<Deadline*>(userdata);
    deadline->passed = true;
    pa_threaded_mainloop_signal(deadline->mainloop, 0);
}
} // namespace

// Each failure throws, and the shared pointer then destroys the half-made connection, so the
// destructor has to cope with a null mainloop or context.
std::shared_ptr<PulseConnection> PulseConnection::connect(const char* threadName) {
    std::shared_ptr<PulseConnection> connection(new PulseConnection);
    connection->mainloop_ = pa_threaded_mainloop_new();
    if (!connection->mainloop_) throw AudioEngineError("Cannot start the sound server connection.");
    pa_threaded_mainloop_set_name(connection->mainloop_, threadName);
    connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->mainloop_), "Wordlark");
    if (!connection->context_) throw AudioEngineError("Cannot start the sound server connection.");
    pa_context_set_state_callback(connection->context_, signalOnStateChange, connection->mainloop_);

    if (pa_threaded_mainloop_start(connection->mainloop_) < 0)
        throw AudioEngineError("Cannot start the sound server connection.");

    // Declared after the connection, so an exception releases the lock before the destructor stops
    // the event thread; stopping it with the lock held would deadlock.
    PulseLock lock(*connection);
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw AudioEngineError(std::string("Cannot reach the sound server: ") +
                               pa_strerror(pa_context_errno(connection->context_)));
    pa_context* context = connection->context_;
    const bool settled = connection->waitUntil([context] {
        return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ||
               pa_context_get_state(context) == PA_CONTEXT_READY;
    });
    if (!settled) throw AudioEngineError("The microphone is not answering.");
    // Settled covers failure too: the wait also ends when the context has failed or terminated.
    if (pa_context_get_state(context) != PA_CONTEXT_READY)
        throw AudioEngineError(std::string("Cannot reach the sound server: ") +
                               pa_strerror(pa_context_errno(context)));
    return connection;
}

// Stopping joins the event thread, so the context can then be taken down without the lock. The
// mainloop is freed last because the context uses its API.
PulseConnection::~PulseConnection() {
    if (mainloop_) pa_threaded_mainloop_stop(mainloop_);
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (mainloop_) pa_threaded_mainloop_free(mainloop_);
}

bool PulseConnection::isReady() const {
    PulseLock lock(*this);
    return !stalled_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

// The loop is needed because one signal wakes the waiters for any event, not just the one awaited
// here.
bool PulseConnection::waitUntil(const std::function<bool()>& done, pa_usec_t bound) {
    if (done()) return true;
    // The event thread runs the deadline's timer, so an answer that never comes still wakes the wait.
    Deadline deadline;
    deadline.mainloop = mainloop_;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + bound, onDeadline, &deadline);
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(mainloop_);
    // The timer points at `deadline` on this stack, so it is freed before the method returns.
    if (timer) api->time_free(timer);
    // A condition that comes true together with the deadline still counts as met.
    if (done()) return true;
    stalled_ = true;
    return false;
}

// True means only that the operation no longer runs. One cancelled by a lost connection counts
// too, so callers must check what their callback stored.
bool PulseConnection::waitFor(pa_operation* op, pa_usec_t bound) {
    if (!op) return false;
    const bool finished =
        waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, bound);
    if (!finished) pa_operation_cancel(op);
    pa_operation_unref(op);
    return finished;
}

} // namespace lark
