/*
 * Takes the place of the C library's sync functions in the process it is loaded into: a call is
 * counted, sleeps for the set delay in the calling thread, then goes on to the real function with
 * its arguments unchanged. The delay and the count are atomics shared by all threads, so the delay
 * can be changed while others sync; a call already asleep keeps the delay it read.
 */
#include "bench/support/FsyncDelay.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int delayFromEnvironment() {
    const char* value = std::getenv("WORDLARK_FSYNC_DELAY_MS");
    // Text without a leading number counts as 0 and a negative number is raised to 0: "20" gives
    // 20, "-5" gives 0.
    return value ? std::max(0, std::atoi(value)) : 0;
}

std::atomic<int> delayMilliseconds{delayFromEnvironment()};
std::atomic<long> calls{0};

// Counts the call and waits the set time; errno is the caller's again afterwards.
void holdBack() {
    calls.fetch_add(1, std::memory_order_relaxed);
    const int milliseconds = delayMilliseconds.load(std::memory_order_relaxed);
    if (milliseconds <= 0) return;
    const int saved = errno;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    errno = saved;
}

// The C library's own function of that name.
template <typename Function> Function next(const char* name) {
    // RTLD_NEXT searches the libraries loaded after this one; a lookup that found the wrapper
    // itself would call it without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

void lark_set_fsync_delay_ms(int milliseconds) {
    delayMilliseconds.store(std::max(0, milliseconds));
}

int lark_fsync_delay_ms() {
    return delayMilliseconds.load();
}

long lark_fsync_calls() {
    return calls.load();
}

int fsync(int fd) {
    holdBack();
    // Looked up once, at the first call, and kept for later ones.
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd) {
    holdBack();
    static const auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}

int syncfs(int fd) {
    holdBack();
    static const auto real = next<int (*)(int)>("syncfs");
    return real(fd);
}

int msync(void* address, size_t length, int flags) {
    holdBack();
    static const auto real = next<int (*)(void*, size_t, int)>("msync");
    return real(address, length, flags);
}

void sync() {
    holdBack();
    static const auto real = next<void (*)()>("sync");
    real();
}
}
