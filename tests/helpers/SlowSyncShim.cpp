// A slow disk under one folder, for the process tests: loaded into the program with LD_PRELOAD, it
// delays each fsync and fdatasync of a file (or the folder itself) under WORDLARK_TEST_SLOW_FOLDER by
// WORDLARK_TEST_SLOW_SYNC_MS milliseconds. When WORDLARK_TEST_SLOW_MARK names a file, a line is appended
// to it as each delayed sync begins, so the test can wait for that moment.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool underSlowFolder(int fd) {
    const char* folder = std::getenv("WORDLARK_TEST_SLOW_FOLDER");
    if (!folder || !*folder) return false;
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

void delayIfSlow(int fd) {
    if (!underSlowFolder(fd)) return;
    if (const char* mark = std::getenv("WORDLARK_TEST_SLOW_MARK")) {
        const int markFD = ::open(mark, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (markFD >= 0) {
            if (::write(markFD, "sync\n", 5) < 0) {
                // The mark is only a help for the test's wait.
            }
            ::close(markFD);
        }
    }
    const char* milliseconds = std::getenv("WORDLARK_TEST_SLOW_SYNC_MS");
    const long delay = milliseconds ? std::atol(milliseconds) : 0;
    timespec left{delay / 1000, (delay % 1000) * 1000000};
    while (::nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    delayIfSlow(fd);
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    delayIfSlow(fd);
    return real(fd);
}
