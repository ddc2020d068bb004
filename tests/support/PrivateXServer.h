#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lark::test {

// A virtual X display of the test's own (Xvfb), so synthetic keys and the input focus of one test
// never reach another test's windows. Needs no Qt application: it can start before one exists.
class PrivateXServer {
public:
    // Display numbers from `first` to `last`.
    struct Displays {
        int first;
        int last;
    };

    // On whatever display number is free.
    PrivateXServer() { start(std::nullopt); }
    // On the first free display of `displays`; none when all are in use.
    explicit PrivateXServer(Displays displays) {
        for (int number = displays.first; number <= displays.last && !isRunning(); ++number) {
            // Another server's socket: taken. A server that starts there meanwhile makes this one fail.
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) continue;
            start(number);
        }
    }

    ~PrivateXServer() { stop(); }

    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool isRunning() const { return !display_.isEmpty(); }
    // ":N", empty when the server did not start.
    QByteArray display() const { return display_; }

private:
    void start(std::optional<int> number) {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        int pipe[2];
        if (xvfb.isEmpty() || ::pipe(pipe) != 0) return;
        const QByteArray program = xvfb.toLocal8Bit();
        const QByteArray fd = QByteArray::number(pipe[1]);
        const QByteArray chosen = number ? ":" + QByteArray::number(*number) : QByteArray();
        const char* arguments[] = {program.constData(), "-displayfd", fd.constData(), "-screen", "0",
                                   "1280x800x24",       "-nolisten",  "tcp",          nullptr,   nullptr};
        if (number) arguments[8] = chosen.constData();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid_, program.constData(), &actions, nullptr,
                                        const_cast<char* const*>(arguments), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        if (spawned != 0) {
            pid_ = 0;
            ::close(pipe[0]);
            return;
        }
        // Xvfb writes its display number once it accepts connections; end of file: it did not start.
        QByteArray written;
        pollfd wait{pipe[0], POLLIN, 0};
        char byte = 0;
        while (::poll(&wait, 1, 10000) > 0 && ::read(pipe[0], &byte, 1) == 1 && byte != '\n')
            written.append(byte);
        ::close(pipe[0]);
        if (written.isEmpty())
            stop();
        else
            display_ = ":" + written;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    pid_t pid_ = 0;
    QByteArray display_;
};

} // namespace lark::test
