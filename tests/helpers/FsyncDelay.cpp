#include "tests/helpers/FsyncDelay.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int delayFromEnvironment() {
    const char* value = std::getenv("WORDLARK_FSYNC_DELAY_MS");
    return value ? std::max(0, std::atoi(value)) : 0;
}

std::atomic<int> delayMilliseconds{delayFromEnvironment()};
std::atomic<long> calls{0};

// The folder whose files' syncs are held back; nothing set: every sync.
const char* slowFolder() {
    const char* folder = std::getenv("WORDLARK_FSYNC_DELAY_FOLDER");
    return folder && *folder ? folder : nullptr;
}

bool isUnder(int fd, const char* folder) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length < 0) return false;
    path[length] = '\0';
    const std::size_t folderLength = std::strlen(folder);
    return std::strncmp(path, folder, folderLength) == 0 &&
           (path[folderLength] == '/' || path[folderLength] == '\0');
}

void markBeginning() {
    const char* mark = std::getenv("WORDLARK_FSYNC_DELAY_MARK");
    if (!mark || !*mark) return;
    const int markFD = ::open(mark, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (markFD < 0) return;
    if (::write(markFD, "sync\n", 5) < 0) {
        // The mark only helps a test's wait.
    }
    ::close(markFD);
}

// Counts the call and, when it is one to hold back, waits the set time; errno is the caller's again
// afterwards. `fd` is the file synced, -1 for a call that names none.
void holdBack(int fd) {
    calls.fetch_add(1, std::memory_order_relaxed);
    const int milliseconds = delayMilliseconds.load(std::memory_order_relaxed);
    if (milliseconds <= 0) return;
    if (const char* folder = slowFolder(); folder && (fd < 0 || !isUnder(fd, folder))) return;
    const int saved = errno;
    markBeginning();
    timespec left{milliseconds / 1000, long(milliseconds % 1000) * 1000000};
    while (::nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
    errno = saved;
}

// The C library's own function of that name.
template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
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
    holdBack(fd);
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd) {
    holdBack(fd);
    static const auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}

int syncfs(int fd) {
    holdBack(fd);
    static const auto real = next<int (*)(int)>("syncfs");
    return real(fd);
}

int msync(void* address, size_t length, int flags) {
    holdBack(-1);
    static const auto real = next<int (*)(void*, size_t, int)>("msync");
    return real(address, length, flags);
}

void sync() {
    holdBack(-1);
    static const auto real = next<void (*)()>("sync");
    real();
}
}
