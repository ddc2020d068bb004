#include "platform/linux/pulse/PulseConnection.h"

#include "kit/platform/AudioEngine.h"

#include <pulse/error.h>
#include <pulse/operation.h>

#include <string>

namespace lark {

namespace {
void signalOnStateChange(pa_context*, void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}
} // namespace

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

    PulseLock lock(*connection);
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw AudioEngineError(std::string("Cannot reach the sound server: ") +
                               pa_strerror(pa_context_errno(connection->context_)));
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(connection->context_);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state))
            throw AudioEngineError(std::string("Cannot reach the sound server: ") +
                                   pa_strerror(pa_context_errno(connection->context_)));
        pa_threaded_mainloop_wait(connection->mainloop_);
    }
    return connection;
}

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
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

void PulseConnection::waitFor(pa_operation* op) const {
    if (!op) return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(mainloop_);
    pa_operation_unref(op);
}

} // namespace lark
