#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lark::test {

// A PulseAudio server of the test's own, as scripts/test starts one: a null sink playing a 440 Hz
// sine, its monitor the default source, and a low-latency listener so that it renders in real time.
// The test may stop (SIGSTOP) and resume it without touching the shared test server.
class PrivateSoundServer {
public:
    PrivateSoundServer() {
        const QString socket = folder_.filePath("native");
        address_ = "unix:" + socket;
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.setProcessEnvironment(environment());
        server_.start("pulseaudio",
                      {"--daemonize=no", "-n", "--use-pid-file=no", "--exit-idle-time=-1", "--disallow-exit",
                       "--log-target=file:" + folder_.filePath("log"),
                       "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                       "--load=module-null-sink sink_name=private_test rate=48000 channels=2",
                       "--load=module-sine sink=private_test frequency=440"});
        if (!server_.waitForStarted(5000)) return;
        for (int tries = 0; tries < 200 && !ready_; ++tries) {
            ready_ = pactl({"set-default-source", "private_test.monitor"});
            if (!ready_) QThread::msleep(50); // the server is still coming up
        }
        if (!ready_) return;
        listener_.setProcessEnvironment(environment());
        listener_.setStandardOutputFile(QProcess::nullDevice());
        listener_.start("parec", {"--latency-msec=10", "--rate=8000", "--channels=1", "--format=s16le"});
        listener_.waitForStarted(5000);
    }
    ~PrivateSoundServer() {
        resume();
        for (QProcess* process : {&listener_, &server_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished(5000);
        }
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool isReady() const { return ready_; }
    // For PULSE_SERVER.
    QString address() const { return address_; }
    // The server stops answering, as a hung or stopped one does; and answers again.
    void pause() { ::kill(pid_t(server_.processId()), SIGSTOP); }
    void resume() {
        if (server_.processId() > 0) ::kill(pid_t(server_.processId()), SIGCONT);
    }

private:
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PULSE_SERVER", address_);
        environment.insert("PULSE_RUNTIME_PATH", folder_.filePath("runtime"));
        return environment;
    }
    bool pactl(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start("pactl", arguments);
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir folder_;
    QString address_;
    QProcess server_;
    QProcess listener_;
    bool ready_ = false;
};

// A sound server's socket that takes connections and never says a word: the kernel completes each
// connection in the listen queue, and nothing ever reads from it.
class SilentSoundServer {
public:
    SilentSoundServer() {
        const QByteArray path = folder_.filePath("native").toLocal8Bit();
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd_ < 0 || size_t(path.size()) >= sizeof address.sun_path) return;
        std::copy(path.begin(), path.end(), address.sun_path);
        listening_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 16) == 0;
        address_ = "unix:" + QString::fromLocal8Bit(path);
    }
    ~SilentSoundServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentSoundServer(const SilentSoundServer&) = delete;
    SilentSoundServer& operator=(const SilentSoundServer&) = delete;

    bool isListening() const { return listening_; }
    QString address() const { return address_; }

private:
    QTemporaryDir folder_;
    int fd_ = -1;
    bool listening_ = false;
    QString address_;
};

// PULSE_SERVER for a scope: a test's or a benchmark's.
class ScopedSoundServer {
public:
    explicit ScopedSoundServer(const QString& address)
        : previous_(qgetenv("PULSE_SERVER")) {
        qputenv("PULSE_SERVER", address.toLocal8Bit());
    }
    ~ScopedSoundServer() { qputenv("PULSE_SERVER", previous_); }

private:
    QByteArray previous_;
};

} // namespace lark::test
