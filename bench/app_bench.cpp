// The application's start: building and starting the application state on the desktop's services with
// a lived-in library (goal: ready within 100 ms), the resident memory of the running program once it idles
// (goal: at most 45 MB), the real program's start until its tray icon shows with 0, 5,000 and 20,000
// dictations (goal at 5,000: at most 150 ms of its own work; at 20,000: at most 60 MB ten seconds after
// the start), quick restarts beside a running tray (goal: the icon embedded every time, never the
// no-tray window), and a key press while the no-tray window opens (goal: the main thread stalls 16 ms at
// most).
#include "app/LinuxServices.h"
#include "bench/support/LivedInLibrary.h"
#include "bench/support/QuietServices.h"
#include "kit/history/HistorySyncPayload.h"
#include "kit/history/KeptAudio.h"
#include "kit/storage/AtomicFile.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <unistd.h>

// Last: Xlib's macros would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace lark::bench;

void BM_AppStateReady(benchmark::State& state) {
    QTemporaryDir folder;
    const QString library = folder.filePath("library");
    writeLivedInLibrary(library);
    lark::KeptAudio::setDirectoryOverride(folder.filePath("recent-audio"));
    MemorySecretStore secrets;
    lark::LinuxServices services({.defaultsFile = folder.filePath("defaults.json"),
                                  .cloudFolder = folder.filePath("cloud"),
                                  .libraryFolder = library,
                                  .secrets = &secrets});
    services.defaults.setBoolean("lark.onboarded", true);
    NoWindows windows;

    for (auto _ : state) {
        {
            lark::AppState app(services.services(windows));
            app.start();
            // The work the start posted for later, the history read on the store thread included.
            while (!app.history().isLoaded()) {
                app.storeThread().waitForIdle();
                QCoreApplication::processEvents();
            }
            benchmark::DoNotOptimize(app.history().entries().size());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    lark::KeptAudio::setDirectoryOverride({});
}
BENCHMARK(BM_AppStateReady)->Unit(benchmark::kMillisecond);

// --- the running program

qint64 residentKilobytes(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A home of its own for the real program, on the test display (scripts/test's WORDLARK_TEST_DISPLAY),
// else on $DISPLAY, else on Qt's offscreen platform.
struct ProgramSandbox {
    ProgramSandbox() {
        display = qgetenv("WORDLARK_TEST_DISPLAY");
        if (display.isEmpty()) display = qgetenv("DISPLAY");
        environment = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.insert("DISPLAY", display);
        }
        for (const char* name : {"home", "data", "config", "cache", "state"})
            QDir().mkpath(folder.filePath(name));
        environment.insert("HOME", folder.filePath("home"));
        environment.insert("XDG_DATA_HOME", folder.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
        environment.insert("XDG_CACHE_HOME", folder.filePath("cache"));
        environment.insert("XDG_STATE_HOME", folder.filePath("state"));
        environment.remove("WORDLARK_SYNC_DIR");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~ProgramSandbox() {
        if (program.state() == QProcess::NotRunning) return;
        ::kill(pid_t(program.processId()), SIGTERM);
        program.waitForFinished(10000);
    }

    QString library() const { return folder.filePath("data/Wordlark"); }
    bool start() {
        program.start(QStringLiteral(LARK_WORDLARK_BINARY), {});
        return program.waitForStarted(10000);
    }

    QTemporaryDir folder;
    QByteArray display;
    QProcessEnvironment environment;
    QProcess program;
};

// Time to the "launch" line, then the resident memory after two idle seconds.
void BM_IdleResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        ProgramSandbox sandbox;
        writeLivedInLibrary(sandbox.library());
        const auto started = std::chrono::steady_clock::now();
        if (!sandbox.start()) {
            state.SkipWithError("the program did not start");
            return;
        }
        QFile log(sandbox.folder.filePath("data/Wordlark/hotkey-debug.log"));
        QDeadlineTimer deadline(30000);
        while (!(log.open(QIODevice::ReadOnly) && log.readAll().contains(" launch\n"))) {
            log.close();
            if (deadline.hasExpired() || sandbox.program.state() == QProcess::NotRunning) {
                state.SkipWithError("the program wrote no launch line");
                return;
            }
            sandbox.program.waitForFinished(5);
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        sandbox.program.waitForFinished(2000); // idle
        state.counters["idle MB"] = double(residentKilobytes(sandbox.program.processId())) / 1024;
        state.SetLabel(sandbox.display.isEmpty() ? "offscreen" : "xcb " + sandbox.display.toStdString());
    }
}
BENCHMARK(BM_IdleResidentMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- start until the tray icon shows, with a history of `entries` dictations

// The processor time a process has used so far, user and system, in milliseconds.
double processorMilliseconds(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis: state is the first, utime the 12th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The display's tray (trayer, started when none runs) and a look for a window of a process embedded in it.
class TrayProbe {
public:
    explicit TrayProbe(const QByteArray& display)
        : display_(XOpenDisplay(display.constData())) {
        if (!display_) return;
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        if (running()) return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        tray_.setProcessEnvironment(environment);
        tray_.start(QStandardPaths::findExecutable("trayer"),
                    {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                     "--heighttype", "pixel", "--height", "32"});
        QDeadlineTimer deadline(20000);
        while (!running() && !deadline.hasExpired())
            tray_.waitForFinished(20);
    }
    ~TrayProbe() {
        if (tray_.state() != QProcess::NotRunning) {
            tray_.terminate();
            tray_.waitForFinished(5000);
        }
        if (display_) XCloseDisplay(display_);
    }

    bool running() {
        return display_ && XGetSelectionOwner(display_, XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False));
    }

    // Whether a window of `pid` sits inside another window than the root: the tray embeds its icon.
    bool iconShown(qint64 pid) {
        const Window root = DefaultRootWindow(display_);
        return embedded(root, root, pid);
    }

private:
    bool embedded(Window parent, Window root, qint64 pid) {
        Window rootReturn = 0, parentReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, parent, &rootReturn, &parentReturn, &children, &count)) return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i) {
            if (parent != root && pidOf(children[i]) == pid) {
                XWindowAttributes attributes{};
                found = XGetWindowAttributes(display_, children[i], &attributes) &&
                        attributes.map_state == IsViewable;
            }
            if (!found) found = embedded(children[i], root, pid);
        }
        if (children) XFree(children);
        return found;
    }

    qint64 pidOf(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        qint64 pid = 0;
        if (XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data && count == 1 && format == 32)
            pid = qint64(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return pid;
    }

    Display* display_ = nullptr;
    Atom pidAtom_ = None;
    QProcess tray_;
};

// Trayer on the test display, or nothing once the benchmark is skipped for want of it.
std::unique_ptr<TrayProbe> startTray(benchmark::State& state) {
    const QByteArray display = ProgramSandbox().display;
    if (display.isEmpty()) {
        state.SkipWithError("no X display to show a tray on");
        return nullptr;
    }
    auto tray = std::make_unique<TrayProbe>(display);
    if (!tray->running()) {
        state.SkipWithError("trayer did not start");
        return nullptr;
    }
    return tray;
}

// The real program on the test display with trayer as its tray: the time from the process's start until
// its tray icon is on screen, the processor time it used by then ("cpu ms", its own work), and its
// resident memory ten seconds after the start.
void BM_StartUntilTrayIcon(benchmark::State& state) {
    const std::unique_ptr<TrayProbe> tray = startTray(state);
    if (!tray) return;
    for (auto _ : state) {
        ProgramSandbox sandbox;
        lark::AtomicFile::write(
            sandbox.library() + "/history.json",
            lark::joinJsonArray(typicalHistory(int(state.range(0)), QDateTime::currentDateTimeUtc())));
        lark::AtomicFile::write(sandbox.folder.filePath("config/Wordlark/defaults.json"),
                                R"({"lark.onboarded": true})");
        const auto started = std::chrono::steady_clock::now();
        if (!sandbox.start()) {
            state.SkipWithError("the program did not start");
            return;
        }
        const qint64 pid = sandbox.program.processId();
        QDeadlineTimer deadline(30000);
        while (!tray->iconShown(pid)) {
            if (deadline.hasExpired() || sandbox.program.state() == QProcess::NotRunning) {
                state.SkipWithError("no tray icon appeared");
                return;
            }
            sandbox.program.waitForFinished(1);
        }
        const auto shown = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - started).count());
        state.counters["cpu ms"] = processorMilliseconds(pid);
        sandbox.program.waitForFinished(int(10000 - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now() - started)
                                                        .count()));
        state.counters["MB after 10 s"] = double(residentKilobytes(pid)) / 1024;
    }
}
BENCHMARK(BM_StartUntilTrayIcon)
    ->Arg(0)
    ->Arg(5'000)
    ->Arg(20'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Fifty quick restarts with the display's tray running, as a user quitting and starting again does: each
// start waits until its icon is embedded, or the program says it found no tray, then the program is
// ended and the next one starts at once. "embedded" counts the starts whose icon the tray took, "no-tray
// windows" those that opened the main window instead.
void BM_RestartsBesideATray(benchmark::State& state) {
    constexpr int restarts = 50;
    const std::unique_ptr<TrayProbe> tray = startTray(state);
    if (!tray) return;
    for (auto _ : state) {
        ProgramSandbox sandbox;
        lark::AtomicFile::write(sandbox.folder.filePath("config/Wordlark/defaults.json"),
                                R"({"lark.onboarded": true})");
        sandbox.program.setProcessChannelMode(QProcess::SeparateChannels);
        int embedded = 0, noTray = 0;
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < restarts; ++i) {
            if (!sandbox.start()) {
                state.SkipWithError("the program did not start");
                return;
            }
            const qint64 pid = sandbox.program.processId();
            QByteArray said;
            QDeadlineTimer deadline(30000);
            for (;;) {
                said += sandbox.program.readAllStandardError();
                if (tray->iconShown(pid)) {
                    ++embedded;
                    break;
                }
                if (said.contains("no system tray")) {
                    ++noTray;
                    break;
                }
                if (deadline.hasExpired() || sandbox.program.state() == QProcess::NotRunning) break;
                sandbox.program.waitForFinished(5);
            }
            ::kill(pid_t(pid), SIGTERM);
            sandbox.program.waitForFinished(10000);
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        state.counters["embedded"] = embedded;
        state.counters["no-tray windows"] = noTray;
        state.counters["restarts"] = restarts;
    }
}
BENCHMARK(BM_RestartsBesideATray)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A window of `pid` large enough to be the main window, or nothing. A window gone meanwhile is no
// answer: the display's errors are ignored while it asks.
bool isMainWindowOf(Display* display, Window window, qint64 pid) {
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    bool ours = XGetWindowAttributes(display, window, &attributes) && attributes.width >= 620;
    if (ours) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ours = XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                                  XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
               data && format == 32 && count == 1 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data) XFree(data);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return ours;
}

// The real program on a display without a tray, as the user starts it: the main window opens a second
// or so after the start, and the dictation key is pressed as it opens (when the display maps it) and
// held half a second. The main thread's turns are read from outside: a call to its name on the session
// bus every few milliseconds, answered from the main thread; the longest wait for an answer from 300 ms
// before the opening to the release is its longest turn then ("longest ms"), the one in the half second
// after the press "press ms". The take then ends without a key, and onboarding opens for one: the
// longest turn in the 1.5 s after the release is "after release ms". On a busy machine a wait also holds
// the time other processes had the processor.
void BM_KeyPressWhileTheNoTrayWindowOpens(benchmark::State& state) {
    ProgramSandbox probeSandbox;
    if (probeSandbox.display.isEmpty()) {
        state.SkipWithError("no X display");
        return;
    }
    Display* display = XOpenDisplay(probeSandbox.display.constData());
    if (!display) {
        state.SkipWithError("the display cannot be opened");
        return;
    }
    if (XGetSelectionOwner(display, XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False)) != None) {
        XCloseDisplay(display);
        state.SkipWithError("a tray runs on the display");
        return;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const KeyCode key = XKeysymToKeycode(display, XK_Super_R);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.wordlark.Wordlark"), QStringLiteral("/org/wordlark/Wordlark"),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const auto setKey = [&](bool down) {
        XTestFakeKeyEvent(display, key, down, 0);
        XFlush(display);
    };
    for (auto _ : state) {
        ProgramSandbox sandbox;
        lark::AtomicFile::write(sandbox.folder.filePath("config/Wordlark/defaults.json"),
                                R"({"lark.onboarded": true})");
        XSync(display, True); // nothing mapped before this start counts
        QElapsedTimer sinceStart;
        sinceStart.start();
        if (!sandbox.start()) {
            state.SkipWithError("the program did not start");
            break;
        }
        // When each answer came, and how long it was waited for.
        std::vector<std::pair<qint64, double>> waits;
        std::optional<qint64> openedAt, pressedAt, releasedAt;
        while (sinceStart.elapsed() < 20000 && !(releasedAt && sinceStart.elapsed() - *releasedAt >= 1500)) {
            while (!openedAt && XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify &&
                    isMainWindowOf(display, event.xmap.window, sandbox.program.processId()))
                    openedAt = sinceStart.elapsed();
            }
            if (openedAt && !pressedAt) {
                setKey(true);
                pressedAt = sinceStart.elapsed();
            }
            if (pressedAt && !releasedAt && sinceStart.elapsed() - *pressedAt >= 500) {
                setKey(false);
                releasedAt = sinceStart.elapsed();
            }
            QElapsedTimer asked;
            asked.start();
            const QDBusMessage answer = bus.call(ping, QDBus::Block, 5000);
            if (answer.type() == QDBusMessage::ReplyMessage)
                waits.emplace_back(sinceStart.elapsed(), double(asked.nsecsElapsed()) / 1e6);
            else
                sandbox.program.waitForFinished(2);
            if (sandbox.program.state() == QProcess::NotRunning) break;
        }
        if (pressedAt && !releasedAt) setKey(false);
        if (!releasedAt) {
            state.SkipWithError(openedAt ? "the program ended" : "the main window did not open");
            break;
        }
        double longest = 0, aroundPress = 0, afterRelease = 0;
        for (const auto& [at, waited] : waits) {
            if (at >= *openedAt - 300 && at <= *releasedAt) longest = std::max(longest, waited);
            if (at >= *pressedAt && at - *pressedAt <= 500) aroundPress = std::max(aroundPress, waited);
            if (at > *releasedAt) afterRelease = std::max(afterRelease, waited);
        }
        state.SetIterationTime(longest / 1000);
        state.counters["longest ms"] = longest;
        state.counters["press ms"] = aroundPress;
        state.counters["window s"] = double(*openedAt) / 1000;
        state.counters["after release ms"] = afterRelease;
    }
    XCloseDisplay(display);
}
BENCHMARK(BM_KeyPressWhileTheNoTrayWindowOpens)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
