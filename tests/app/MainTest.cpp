// The real program on the test's X display, in a home and on a session bus of its own.
#include "app/LinuxServices.h"
#include "app/tray/SingleInstance.h"
#include "kit/capture/WavTake.h"
#include "kit/keys/Keychain.h"
#include "kit/models/STTProvider.h"
#include "kit/net/ServiceAddresses.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/PendingTakes.h"
#include "platform/linux/autostart/AutostartLoginItem.h"
#include "platform/linux/keyring/LibsecretStore.h"
#include "tests/support/FieldsFixture.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ProviderServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UnusableFile.h"
#include "tests/support/X11Desktop.h"
#include "tests/support/X11Properties.h"
#include "tests/support/X11WindowManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Xlib's macros come after every other header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/linux/x11/X11ErrorTrap.h"

namespace lark {
namespace {

// The windows of one process on the display, read through a connection of the test's own.
class DisplayProbe {
public:
    explicit DisplayProbe(const QByteArray& name)
        : display_(XOpenDisplay(name.constData())) {
        // A window manager makes and drops frames while the probe looks: a window gone between two
        // questions answers nothing, it does not end the test process.
        if (display_) gone_.emplace(display_);
    }
    ~DisplayProbe() {
        gone_.reset();
        if (display_) XCloseDisplay(display_);
    }
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    bool isOpen() const { return display_; }

    struct Found {
        Window window = 0;
        QRect frame; // in root coordinates
        bool topLevel = false;
    };

    // Viewable windows of process `pid` whose WM_CLASS class is "Wordlark", with their title.
    std::vector<std::pair<Found, QString>> windowsOf(qint64 pid) {
        std::vector<std::pair<Found, QString>> found;
        // A window manager makes and drops frames while the tree is walked: a window gone meanwhile is
        // skipped, not an end of the test process.
        X11ErrorTrap trap(display_);
        collect(DefaultRootWindow(display_), pid, found);
        trap.sync();
        return found;
    }

    QList<QByteArray> states(Window window) {
        QList<QByteArray> names;
        for (unsigned long atom : property(window, "_NET_WM_STATE", XA_ATOM))
            if (char* name = XGetAtomName(display_, Atom(atom))) {
                names << QByteArray(name);
                XFree(name);
            }
        return names;
    }

    bool trayIsRunning() {
        const Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
        return XGetSelectionOwner(display_, selection) != None;
    }

    void click(const QPoint& at) {
        XTestFakeMotionEvent(display_, -1, at.x(), at.y(), 0);
        XTestFakeButtonEvent(display_, 1, True, 0);
        XTestFakeButtonEvent(display_, 1, False, 0);
        XSync(display_, False);
    }

    // A press or release of the key that types `symbol`, as the keyboard would send it.
    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), down ? True : False, 0);
        XSync(display_, False);
    }

    // The class part of a window's WM_CLASS.
    QString windowClass(Window window) {
        XClassHint hint{};
        if (!XGetClassHint(display_, window, &hint)) return {};
        const QString name = QString::fromLatin1(hint.res_class ? hint.res_class : "");
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return name;
    }

private:
    std::vector<unsigned long> property(Window window, const char* name, Atom type) {
        return test::windowProperty(display_, window, name, type);
    }

    QString title(Window window) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        QString text;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 256, False,
                               AnyPropertyType, &actual, &format, &count, &after, &data) == Success &&
            data && format == 8)
            text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(count));
        if (data) XFree(data);
        return text;
    }

    bool isWordlark(Window window) {
        XClassHint hint{};
        if (!XGetClassHint(display_, window, &hint)) return false;
        const bool ours = hint.res_class && QByteArray(hint.res_class) == "Wordlark";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return ours;
    }

    void collect(Window parent, qint64 pid, std::vector<std::pair<Found, QString>>& found) {
        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &root, &parentOfParent, &children, &count)) return;
        for (unsigned i = 0; i < count; ++i) {
            const Window child = children[i];
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, child, &attributes)) continue;
            const std::vector<unsigned long> pids = property(child, "_NET_WM_PID", XA_CARDINAL);
            if (attributes.map_state == IsViewable && !pids.empty() && qint64(pids[0]) == pid &&
                isWordlark(child)) {
                int x = 0, y = 0;
                Window ignored = 0;
                XTranslateCoordinates(display_, child, root, 0, 0, &x, &y, &ignored);
                // A window manager puts a top-level window in a frame of its own, and says it manages it.
                const bool managed =
                    !property(child, "WM_STATE", XInternAtom(display_, "WM_STATE", False)).empty();
                found.push_back(
                    {{child, QRect(x, y, attributes.width, attributes.height), parent == root || managed},
                     title(child)});
            }
            collect(child, pid, found);
        }
        if (children) XFree(children);
    }

    Display* display_ = nullptr;
    std::optional<X11ErrorTrap> gone_;
};

class X11MainTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = qgetenv("WORDLARK_TEST_DISPLAY");
        if (display.isEmpty()) GTEST_SKIP() << "no test display (scripts/test starts one)";
        // One Wordlark per session bus: each test has a bus of its own.
        bus = std::make_unique<test::PrivateSessionBus>();
        ASSERT_TRUE(bus->isRunning()) << "dbus-daemon is not installed";
        ASSERT_TRUE(sandbox.isValid());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("HOME", sandbox.filePath("home"));
        environment.insert("XDG_DATA_HOME", sandbox.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", sandbox.filePath("config"));
        environment.insert("XDG_CACHE_HOME", sandbox.filePath("cache"));
        environment.insert("XDG_STATE_HOME", sandbox.filePath("state"));
        // Its own runtime folder: sockets a service of its session makes there never replace the test run's.
        QDir().mkpath(sandbox.filePath("runtime"));
        QFile::setPermissions(sandbox.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("XDG_RUNTIME_DIR", sandbox.filePath("runtime"));
        environment.remove("WORDLARK_SYNC_DIR");
        program.setProcessEnvironment(environment);
    }

    void TearDown() override {
        for (QProcess* process : {&program, &tray}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished(10000);
        }
    }

    // Settings in the defaults file before the program starts.
    void writeDefaults(const QByteArray& json) {
        QDir().mkpath(sandbox.filePath("config/Wordlark"));
        QFile file(sandbox.filePath("config/Wordlark/defaults.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // The sync folder on a disk whose every sync takes 20 s, as a stalled network share or USB disk
    // would: each sync of a file there waits that long, and the mark file gets a line as one begins.
    void slowSyncFolder() {
        const QString folder = syncFolder();
        environment.insert("WORDLARK_SYNC_DIR", folder);
        environment.insert("LD_PRELOAD", LARK_FSYNC_DELAY);
        // The slow disk is loaded ahead of the sanitizer's runtime.
        const QString sanitizer = environment.value("ASAN_OPTIONS");
        environment.insert("ASAN_OPTIONS",
                           (sanitizer.isEmpty() ? QString() : sanitizer + ":") + "verify_asan_link_order=0");
        environment.insert("WORDLARK_FSYNC_DELAY_FOLDER", folder);
        environment.insert("WORDLARK_FSYNC_DELAY_MS", "20000");
        environment.insert("WORDLARK_FSYNC_DELAY_MARK", slowSyncMark());
        program.setProcessEnvironment(environment);
    }
    // The same folder on a disk that syncs at once again.
    void quickSyncFolder() {
        environment.insert("WORDLARK_SYNC_DIR", syncFolder());
        for (const char* name : {"LD_PRELOAD", "WORDLARK_FSYNC_DELAY_FOLDER", "WORDLARK_FSYNC_DELAY_MS",
                                 "WORDLARK_FSYNC_DELAY_MARK"})
            environment.remove(name);
        environment.insert("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS"));
        program.setProcessEnvironment(environment);
    }
    QString syncFolder() const {
        QDir().mkpath(sandbox.filePath("sync"));
        return QDir(sandbox.filePath("sync")).canonicalPath();
    }
    QString slowSyncMark() const { return sandbox.filePath("slow-sync.mark"); }

    QByteArray historyFile() const {
        QFile history(sandbox.filePath("data/Wordlark/history.json"));
        return history.open(QIODevice::ReadOnly) ? history.readAll() : QByteArray();
    }

    QString debugLog() const {
        QFile file(sandbox.filePath("data/Wordlark/hotkey-debug.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Waits (while watching the program) until `done` holds; false when it never did.
    bool waitUntil(const std::function<bool()>& done, int milliseconds) {
        QDeadlineTimer deadline(milliseconds);
        while (!done()) {
            if (deadline.hasExpired() || program.state() == QProcess::NotRunning) return false;
            program.waitForFinished(50);
        }
        return true;
    }

    bool startAndWaitForLaunch(const QStringList& arguments = {}) {
        // A launch line of an earlier start would not tell that this one is up.
        QFile::remove(sandbox.filePath("data/Wordlark/hotkey-debug.log"));
        program.start(QStringLiteral(LARK_WORDLARK_BINARY), arguments);
        if (!program.waitForStarted(10000)) return false;
        const QRegularExpression launch(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d{4}) launch\n)",
                                        QRegularExpression::MultilineOption);
        return waitUntil([&] { return launch.match(debugLog()).hasMatch(); }, 60000);
    }

    // Starts trayer as the display's tray; false (with the reason in `why`) when it is not installed or
    // did not take the tray.
    bool startTray(DisplayProbe& probe, std::string& why) {
        const QString trayer = QStandardPaths::findExecutable("trayer");
        if (trayer.isEmpty()) {
            why = "trayer is not installed (scripts/install-deps installs it)";
            return false;
        }
        tray.setProcessEnvironment(environment);
        tray.start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                            "--heighttype", "pixel", "--height", "32"});
        if (!tray.waitForStarted(10000)) {
            why = "trayer did not start";
            return false;
        }
        QDeadlineTimer deadline(20000);
        while (!probe.trayIsRunning() && !deadline.hasExpired())
            tray.waitForFinished(50);
        if (!probe.trayIsRunning()) why = "trayer took no tray: " + tray.readAllStandardError().toStdString();
        return probe.trayIsRunning();
    }

    // The tray icon once it is embedded in the tray's window (so not a window of its own on the root).
    std::optional<DisplayProbe::Found> trayIcon(DisplayProbe& probe) {
        for (const auto& [window, title] : probe.windowsOf(program.processId()))
            if (!window.topLevel) return window;
        return std::nullopt;
    }

    // The program's main window once it is on screen.
    std::optional<DisplayProbe::Found> mainWindow(DisplayProbe& probe) {
        for (const auto& [window, title] : probe.windowsOf(program.processId()))
            if (window.topLevel && title == "Wordlark" && window.frame.width() >= 620) return window;
        return std::nullopt;
    }

    QByteArray display;
    std::unique_ptr<test::PrivateSessionBus> bus;
    QTemporaryDir sandbox;
    QProcessEnvironment environment;
    QProcess program;
    QProcess tray;
};

TEST_F(X11MainTest, StartsWatchesTheKeyAndQuitsCleanlyOnTermination) {
    ASSERT_TRUE(startAndWaitForLaunch()) << "log: " << debugLog().toStdString()
                                         << "\nstderr: " << program.readAllStandardError().toStdString();
    // The real key tap on the display, on the default key.
    ASSERT_TRUE(waitUntil([&] { return debugLog().contains(" tap created (key=rightCommand)\n"); }, 10000))
        << "log: " << debugLog().toStdString();
    // A fresh home has not been through onboarding.
    DisplayProbe probe(display);
    ASSERT_TRUE(probe.isOpen());
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto& [window, title] : probe.windowsOf(program.processId()))
                if (window.topLevel && title == "Welcome to Wordlark") return true;
            return false;
        },
        10000))
        << "onboarding did not open";

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    const QByteArray errors = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
}

TEST_F(X11MainTest, ASecondLaunchShowsTheFirstOnesWindowAndEnds) {
    struct Case {
        const char* name;
        QByteArray defaults;
        bool inTaskbar;
    };
    const Case cases[] = {
        {"shown in the taskbar", R"({"lark.onboarded": true})", true},
        {"kept out of the taskbar", R"({"lark.onboarded": true, "lark.showDockIcon": false})", false},
    };
    DisplayProbe probe(display);
    ASSERT_TRUE(probe.isOpen());
    // With a tray the first launch opens no window, so the second one's request is what shows it.
    std::string why;
    if (!startTray(probe, why)) GTEST_SKIP() << why;
    for (const Case& c : cases) {
        writeDefaults(c.defaults);
        ASSERT_TRUE(startAndWaitForLaunch())
            << c.name << "\nstderr: " << program.readAllStandardError().toStdString();
        ASSERT_TRUE(waitUntil([&] { return trayIcon(probe).has_value(); }, 30000)) << c.name;
        EXPECT_FALSE(mainWindow(probe)) << c.name << ": the window waits for the user";

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(LARK_WORDLARK_BINARY), {});
        ASSERT_TRUE(second.waitForFinished(30000)) << c.name;
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(second.exitCode(), 0) << c.name;
        EXPECT_TRUE(second.readAllStandardError().contains("already running")) << c.name;

        std::optional<DisplayProbe::Found> window;
        ASSERT_TRUE(waitUntil([&] { return (window = mainWindow(probe)).has_value(); }, 30000))
            << c.name << "\nstderr: " << program.readAllStandardError().toStdString();
        EXPECT_EQ(window->frame.size(), QSize(760, 500)) << c.name;
        EXPECT_EQ(probe.states(window->window).contains("_NET_WM_STATE_SKIP_TASKBAR"), !c.inTaskbar)
            << c.name;
        EXPECT_EQ(program.state(), QProcess::Running) << c.name;

        program.kill();
        program.waitForFinished(10000);
    }
}

// A desktop without a tray (and here without a window manager): the main window is the way in and out.
TEST_F(X11MainTest, WithoutATrayTheMainWindowOpensAtLaunchAndItsMenuQuits) {
    DisplayProbe probe(display);
    ASSERT_TRUE(probe.isOpen());
    ASSERT_FALSE(probe.trayIsRunning());
    writeDefaults(R"({"lark.onboarded": true})");
    QElapsedTimer sinceStart;
    sinceStart.start();
    program.start(QStringLiteral(LARK_WORDLARK_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    std::optional<DisplayProbe::Found> window;
    // A guard, not a measure: how fast the window comes is the start benchmark's business.
    ASSERT_TRUE(waitUntil([&] { return (window = mainWindow(probe)).has_value(); }, 30000))
        << "no main window " << sinceStart.elapsed()
        << " ms after the start\nstderr: " << program.readAllStandardError().toStdString();
    QByteArray said;
    EXPECT_TRUE(waitUntil(
        [&] {
            said += program.readAllStandardError();
            return said.contains("no system tray");
        },
        10000))
        << "the missing tray is not logged: " << said.toStdString();
    // The debug log says why the window was chosen.
    EXPECT_TRUE(debugLog().contains(" no tray icon (no system tray runs): the main window opens\n"))
        << debugLog().toStdString();
    EXPECT_FALSE(trayIcon(probe));

    // A tray that starts later takes the icon.
    std::string why;
    if (startTray(probe, why))
        EXPECT_TRUE(waitUntil([&] { return trayIcon(probe).has_value(); }, 30000))
            << "no tray icon once the tray started\nstderr: " << program.readAllStandardError().toStdString();
    else
        ADD_FAILURE() << why;

    // "Wordlark" is the menu bar's first menu; Quit Wordlark is its last item.
    const std::vector<Window> before = [&] {
        std::vector<Window> shown;
        for (const auto& [each, title] : probe.windowsOf(program.processId()))
            shown.push_back(each.window);
        return shown;
    }();
    probe.click(window->frame.topLeft() + QPoint(24, 10));
    std::optional<DisplayProbe::Found> menu;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& [each, title] : probe.windowsOf(program.processId()))
                if (each.topLevel && std::find(before.begin(), before.end(), each.window) == before.end())
                    menu = each;
            return menu.has_value();
        },
        10000))
        << "the Wordlark menu did not open";
    probe.key(XK_Up, true);
    probe.key(XK_Up, false);
    probe.key(XK_Return, true);
    probe.key(XK_Return, false);
    ASSERT_TRUE(program.waitForFinished(30000)) << "Quit Wordlark did not end the program";
    const QByteArray errors = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
}

// Under a window manager, without a tray, next to a field the user types in: started at login, the main
// window opens without taking the keyboard; started by the user, it takes it.
TEST_F(X11MainTest, StartedAtLoginTheMainWindowLeavesTheFocusInTheUsersApplication) {
    struct Case {
        const char* name;
        QStringList arguments;
        bool takesFocus;
    };
    const QList<Case> cases = {
        {"started at login", {AutostartLoginItem::loginArgument}, false},
        {"started by the user", {}, true},
    };
    test::X11WindowManager windowManager(display);
    if (!windowManager.isRunning()) GTEST_SKIP() << "openbox is not installed (scripts/install-deps)";
    DisplayProbe probe(display);
    ASSERT_TRUE(probe.isOpen());
    ASSERT_FALSE(probe.trayIsRunning());
    writeDefaults(R"({"lark.onboarded": true})");
    qputenv("DISPLAY", display);
    test::FieldsFixture fixture(QStringLiteral(LARK_QT_FIELDS_FIXTURE));
    ASSERT_TRUE(fixture.isRunning()) << "the fixture application did not start";
    test::X11Desktop desktop;
    for (const Case& c : cases) {
        ASSERT_TRUE(fixture.focus("line")) << c.name;
        ASSERT_TRUE(test::runUntil([&] { return desktop.activeWindowPid() == fixture.pid; })) << c.name;

        program.start(QStringLiteral(LARK_WORDLARK_BINARY), c.arguments);
        ASSERT_TRUE(program.waitForStarted(10000)) << c.name;
        ASSERT_TRUE(waitUntil([&] { return mainWindow(probe).has_value(); }, 10000))
            << c.name << ": no main window\nstderr: " << program.readAllStandardError().toStdString();
        // A request to activate it went out with the window; the window manager has handled both once
        // it answers a later one.
        ASSERT_TRUE(windowManager.sync()) << c.name;
        if (c.takesFocus)
            EXPECT_TRUE(waitUntil([&] { return desktop.activeWindowPid() == program.processId(); }, 10000))
                << c.name;
        else
            EXPECT_EQ(desktop.activeWindowPid(), fixture.pid) << c.name;

        program.kill();
        program.waitForFinished(10000);
    }
}

TEST_F(X11MainTest, AClickOnTheTrayIconShowsTheMainWindow) {
    DisplayProbe probe(display);
    ASSERT_TRUE(probe.isOpen());
    std::string why;
    if (!startTray(probe, why)) GTEST_SKIP() << why;

    writeDefaults(R"({"lark.onboarded": true})");
    ASSERT_TRUE(startAndWaitForLaunch()) << program.readAllStandardError().toStdString();
    std::optional<DisplayProbe::Found> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = trayIcon(probe)).has_value(); }, 30000))
        << program.readAllStandardError().toStdString();
    EXPECT_FALSE(program.readAllStandardError().contains("no system tray"));
    EXPECT_FALSE(mainWindow(probe));

    probe.click(icon->frame.center());
    EXPECT_TRUE(waitUntil([&] { return mainWindow(probe).has_value(); }, 30000))
        << program.readAllStandardError().toStdString();
}

TEST_F(X11MainTest, QuittingWithATranscriptionInFlightEndsAtOnceAndKeepsTheTake) {
    ASSERT_TRUE(bus->startUnlockedKeyring()) << "gnome-keyring-daemon did not come up";
    LibsecretStore secrets;
    ASSERT_EQ(Keychain(secrets).set(QStringLiteral("gsk_quit-test-key"), keychainAccount(STTProvider::groq)),
              Keychain::WriteResult::stored);
    // The first request is never answered; the next one is.
    test::ProviderServer groq(STTProvider::groq);
    groq.script({test::ProviderReply::silence()});
    groq.setTranscript("The lark sings at dawn.");
    environment.insert(QString::fromLatin1(ServiceAddresses::environmentVariable(Service::groq)),
                       groq.baseURL());
    program.setProcessEnvironment(environment);
    writeDefaults(R"({"lark.onboarded": true})");
    // A take an earlier run left: the start's retry pass sends it.
    const std::optional<QString> take =
        PendingTakes(sandbox.filePath("data/Wordlark")).save(silentWAV(1), QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(take);

    ASSERT_TRUE(startAndWaitForLaunch()) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !groq.requests().empty(); }, 30000))
        << "log: " << debugLog().toStdString();
    QElapsedTimer quitting;
    quitting.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    // The request would hold it for minutes; the program waits one second for it. The margin is for a
    // loaded test machine's sanitized exit.
    EXPECT_LT(quitting.elapsed(), 4000);
    const QByteArray errors = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(QFile::exists(*take)) << "the unfinished take is still pending";

    // The next start sends it again, and it comes through.
    ASSERT_TRUE(startAndWaitForLaunch()) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            QFile history(sandbox.filePath("data/Wordlark/history.json"));
            return history.open(QIODevice::ReadOnly) && history.readAll().contains("The lark sings at dawn.");
        },
        30000))
        << "log: " << debugLog().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(*take); }, 10000));
    EXPECT_EQ(groq.requests().size(), 2u);
}

// True while `signal` waits to be delivered to process `pid`.
bool signalPending(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigPnd:") && !line.startsWith("ShdPnd:")) continue;
        const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
        if (mask & (quint64(1) << (signal - 1))) return true;
    }
    return false;
}

// The quit's waits end after about a second; the test's bound is half the slow disk's 20 s, so that it
// shows the quit does not wait for the disk without racing a loaded machine's slower sanitized exit.
TEST_F(X11MainTest, QuittingWhileTheSyncFolderHangsEndsWithoutWaitingForItAndKeepsTheTake) {
    ASSERT_TRUE(bus->startUnlockedKeyring()) << "gnome-keyring-daemon did not come up";
    LibsecretStore secrets;
    ASSERT_EQ(Keychain(secrets).set(QStringLiteral("gsk_quit-test-key"), keychainAccount(STTProvider::groq)),
              Keychain::WriteResult::stored);
    test::ProviderServer groq(STTProvider::groq);
    environment.insert(QString::fromLatin1(ServiceAddresses::environmentVariable(Service::groq)),
                       groq.baseURL());
    writeDefaults(R"({"lark.onboarded": true})");
    struct Case {
        const char* name;
        QString answered;  // the transcript of the first take the start's retry pass sends
        bool requestWaits; // a second take's request is never answered
    };
    const Case cases[] = {
        {"the history's copy waits on the sync folder", "The first take.", false},
        {"and a request waits too", "The second take.", true},
    };
    for (const Case& c : cases) {
        quickSyncFolder();
        QFile::remove(slowSyncMark());
        std::vector<test::ProviderReply> replies{test::ProviderReply::with(
            200, test::ProviderServer::successBody(STTProvider::groq, c.answered.toStdString()))};
        if (c.requestWaits) replies.push_back(test::ProviderReply::silence());
        groq.script(replies);
        groq.setTranscript("The last take.");
        const std::size_t asked = groq.requests().size();
        // Takes an earlier run left: the start's retry pass sends them one after the other.
        PendingTakes takes(sandbox.filePath("data/Wordlark"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(takes.save(silentWAV(1), now.addSecs(-120))) << c.name;
        if (c.requestWaits) {
            ASSERT_TRUE(takes.save(silentWAV(1), now.addSecs(-60))) << c.name;
        }
        slowSyncFolder();

        ASSERT_TRUE(startAndWaitForLaunch()) << c.name << "\n"
                                             << program.readAllStandardError().toStdString();
        // The answered take is in the history, whose copy is on its way into the sync folder (and the other
        // take's request waits).
        ASSERT_TRUE(waitUntil(
            [&] {
                return historyFile().contains(c.answered.toUtf8()) && QFile::exists(slowSyncMark()) &&
                       groq.requests().size() == asked + (c.requestWaits ? 2 : 1);
            },
            30000))
            << c.name << "\nlog: " << debugLog().toStdString();
        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(30000)) << c.name;
        const qint64 took = quitting.elapsed();
        RecordProperty(std::string("quit ms, ") + c.name, int(took));
        EXPECT_LT(took, 10'000) << c.name << ": the quit took " << took << " ms";
        const QByteArray errors = program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.name << "\n" << errors.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << c.name << "\n" << errors.toStdString();
        EXPECT_EQ(takes.all().size(), c.requestWaits ? 1 : 0) << c.name << ": the unanswered take is pending";
    }

    // The next start, on a folder that syncs at once again, sends that take again, and it comes through.
    quickSyncFolder();
    ASSERT_TRUE(startAndWaitForLaunch()) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return historyFile().contains("The last take."); }, 30000))
        << "log: " << debugLog().toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return PendingTakes(sandbox.filePath("data/Wordlark")).all().isEmpty(); }, 10000));
    EXPECT_TRUE(historyFile().contains("The first take."));
    EXPECT_TRUE(historyFile().contains("The second take."));
}

TEST_F(X11MainTest, ASecondSignalWhileQuittingEndsTheProgramAtOnce) {
    ASSERT_TRUE(bus->startUnlockedKeyring()) << "gnome-keyring-daemon did not come up";
    LibsecretStore secrets;
    ASSERT_EQ(Keychain(secrets).set(QStringLiteral("gsk_quit-test-key"), keychainAccount(STTProvider::groq)),
              Keychain::WriteResult::stored);
    test::ProviderServer groq(STTProvider::groq);
    environment.insert(QString::fromLatin1(ServiceAddresses::environmentVariable(Service::groq)),
                       groq.baseURL());
    writeDefaults(R"({"lark.onboarded": true})");
    slowSyncFolder();
    struct Case {
        const char* name;
        int second;
    };
    const Case cases[] = {{"SIGTERM twice", SIGTERM}, {"SIGTERM, then SIGINT", SIGINT}};
    for (const Case& c : cases) {
        // A take whose history waits on the sync folder, and one whose request waits, hold the quit.
        QFile::remove(slowSyncMark());
        groq.script({test::ProviderReply::with(
                         200, test::ProviderServer::successBody(STTProvider::groq, "An answered take.")),
                     test::ProviderReply::silence()});
        const std::size_t asked = groq.requests().size();
        PendingTakes takes(sandbox.filePath("data/Wordlark"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(takes.save(silentWAV(1), now.addSecs(-120)) && takes.save(silentWAV(1), now.addSecs(-60)))
            << c.name;
        ASSERT_TRUE(startAndWaitForLaunch()) << c.name << "\n"
                                             << program.readAllStandardError().toStdString();
        ASSERT_TRUE(waitUntil(
            [&] { return QFile::exists(slowSyncMark()) && groq.requests().size() >= asked + 2; }, 30000))
            << c.name << "\nlog: " << debugLog().toStdString();

        QElapsedTimer quitting;
        quitting.start();
        const pid_t pid = pid_t(program.processId());
        ::kill(pid, SIGTERM);
        // The second only once the first has reached the program: two of one kind would merge.
        ASSERT_TRUE(waitUntil([&] { return !signalPending(pid, SIGTERM); }, 10000)) << c.name;
        ::kill(pid, c.second);
        ASSERT_TRUE(program.waitForFinished(30000)) << c.name;
        RecordProperty(std::string("quit ms, ") + c.name, int(quitting.elapsed()));
        EXPECT_LE(quitting.elapsed(), 2000) << c.name;
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit)
            << c.name << ": ended by the signal, not by the quit's own end\n"
            << program.readAllStandardError().toStdString();
        EXPECT_FALSE(takes.all().isEmpty()) << c.name << ": the unanswered take is still pending";
    }
}

// A stored file of the program that something else stands in place of.
struct StoredFile {
    const char* name;
    // The file's path in the sandbox; "%1" stands for the seconds since 1970 a minute ago (a pending
    // take's name starts with the time it was recorded).
    QString path;
};

void PrintTo(const StoredFile& stored, std::ostream* out) {
    *out << stored.name;
}

class X11MainStoredFileTest
    : public X11MainTest,
      public ::testing::WithParamInterface<std::tuple<StoredFile, test::UnusableCase>> {};

// Whatever stands in place of one of the program's stored files, the program starts, sets that thing
// aside (or passes over it), and the next dictation (here, a take an earlier run left) is transcribed
// and saved. A FIFO blocked the thread that opened it for good; a sparse file or /dev/zero was read
// whole until the memory ran out. Every wait is bounded, so a hang fails the test.
TEST_P(X11MainStoredFileTest, ProgramStartsSetsTheThingAsideAndSavesTheNextDictation) {
    const auto& [stored, unusable] = GetParam();
    ASSERT_TRUE(bus->startUnlockedKeyring()) << "gnome-keyring-daemon did not come up";
    LibsecretStore secrets;
    ASSERT_EQ(
        Keychain(secrets).set(QStringLiteral("gsk_stored-file-test-key"), keychainAccount(STTProvider::groq)),
        Keychain::WriteResult::stored);
    test::ProviderServer groq(STTProvider::groq);
    groq.setTranscript("The lark sings at dawn.");
    environment.insert(QString::fromLatin1(ServiceAddresses::environmentVariable(Service::groq)),
                       groq.baseURL());
    quickSyncFolder();
    const QString path = sandbox.filePath(
        QString(stored.path).replace("%1", QString::number(QDateTime::currentSecsSinceEpoch() - 60)));
    if (stored.path != "config/Wordlark/defaults.json") writeDefaults(R"({"lark.onboarded": true})");
    ASSERT_TRUE(test::makeUnusable(path, unusable.kind));
    ASSERT_TRUE(
        PendingTakes(sandbox.filePath("data/Wordlark")).save(silentWAV(1), QDateTime::currentDateTimeUtc()));

    QElapsedTimer starting;
    starting.start();
    ASSERT_TRUE(startAndWaitForLaunch()) << program.readAllStandardError().toStdString();
    // Measured, never asserted: the machine that runs the tests may be loaded.
    RecordProperty("launchMilliseconds", int(starting.elapsed()));
    // Read without ever blocking, as the program must: history.json may be the FIFO still.
    const auto saved = [&] {
        const AtomicFile::Contents history =
            AtomicFile::readContents(sandbox.filePath("data/Wordlark/history.json"));
        return history.outcome == AtomicFile::Contents::Outcome::read &&
               history.bytes.contains("The lark sings at dawn.");
    };
    EXPECT_TRUE(waitUntil(saved, 60000)) << "log: " << debugLog().toStdString()
                                         << "\nstderr: " << program.readAllStandardError().toStdString();
    // A folder among the pending takes is no take and is passed over, as the listing never offers it.
    const bool passedOver = unusable.kind == test::Unusable::folder && stored.path.contains("/pending/");
    if (passedOver) {
        EXPECT_TRUE(QFileInfo(path).isDir());
    } else {
        EXPECT_TRUE(waitUntil([&] { return test::setAsideNames(path).size() == 1; }, 30000))
            << "not set aside: " << QDir(QFileInfo(path).absolutePath()).entryList().join(' ').toStdString();
    }
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
}

std::string
storedFileCaseName(const ::testing::TestParamInfo<std::tuple<StoredFile, test::UnusableCase>>& info) {
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    X11StoredFiles, X11MainStoredFileTest,
    ::testing::Combine(
        ::testing::Values(StoredFile{"History", "data/Wordlark/history.json"},
                          StoredFile{"Vocabulary", "data/Wordlark/vocabulary.json"},
                          StoredFile{"SyncKeyFile", "sync/lark.history.v1.json"},
                          StoredFile{"Settings", "config/Wordlark/defaults.json"},
                          StoredFile{"PendingTake",
                                     "data/Wordlark/pending/%1-6F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.wav"}),
        ::testing::ValuesIn(test::unusableCases())),
    storedFileCaseName);

// Plays into the shared sound server as well as pressing keys on the shared display, so it takes both
// turns.
class X11PulseMainTest : public X11MainTest {
protected:
    QString readFile(const QString& relativePath) const {
        QFile file(sandbox.filePath(relativePath));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A tone (0.8 s unless told), as a recorded take would sound, for the sound server to play.
    QString writeToneWAV(int milliseconds = 800) const {
        std::vector<int16_t> samples(std::size_t(takeSampleRate) * std::size_t(milliseconds) / 1000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(12000 * std::sin(2 * M_PI * 660 * double(i) / takeSampleRate));
        const QString path = sandbox.filePath("tone.wav");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(makeWAV(samples, takeSampleRate));
        return path;
    }

    // Holds the dictation key while the tone plays into the microphone, a second at least, then lets
    // it go; false, with the reason in `why`, when the tone did not play.
    bool holdKeyWhileATonePlays(DisplayProbe& probe, const QString& player, std::string& why) const {
        const QString tone = writeToneWAV();
        if (tone.isEmpty()) {
            why = "the tone could not be written";
            return false;
        }
        QElapsedTimer held;
        held.start();
        probe.key(XK_Super_R, true);
        QProcess play;
        play.start(player, {tone});
        const bool played = play.waitForFinished(10000) && play.exitCode() == 0;
        if (held.elapsed() < 1000) QThread::msleep(ulong(1000 - held.elapsed()));
        probe.key(XK_Super_R, false);
        if (!played) why = play.readAllStandardError().toStdString();
        return played;
    }

    // What a whole dictation needs: the sound server and its player, the keyring holding a key, the
    // accessibility bus, the provider answering `transcript`, onboarding done, and the fields'
    // application on the display. Skips without a test sound server.
    void setUpDictation(const QString& transcript) {
        if (!qEnvironmentVariableIsSet("WORDLARK_TEST_SOUND_SERVER"))
            GTEST_SKIP() << "no test sound server (scripts/test starts one)";
        player = QStandardPaths::findExecutable("paplay");
        ASSERT_FALSE(player.isEmpty()) << "paplay is not installed";
        ASSERT_TRUE(bus->startUnlockedKeyring()) << "gnome-keyring-daemon did not come up";
        ASSERT_TRUE(bus->startAccessibilityBus()) << "at-spi-bus-launcher did not come up";
        LibsecretStore secrets;
        ASSERT_EQ(Keychain(secrets).set(QStringLiteral("gsk_dictation-test-key"),
                                        keychainAccount(STTProvider::groq)),
                  Keychain::WriteResult::stored);
        groq = std::make_unique<test::ProviderServer>(STTProvider::groq);
        groq->setTranscript(transcript.toStdString());
        environment.insert(QString::fromLatin1(ServiceAddresses::environmentVariable(Service::groq)),
                           groq->baseURL());
        program.setProcessEnvironment(environment);
        writeDefaults(R"({"lark.onboarded": true})");
        qputenv("DISPLAY", display);
        fixture = std::make_unique<test::FieldsFixture>(QStringLiteral(LARK_QT_FIELDS_FIXTURE));
        ASSERT_TRUE(fixture->isRunning()) << "the fixture application did not start";
    }

    // The fixture as an installed application, found by its window's class.
    void installDesktopEntry(const QString& windowClass, const QString& name) {
        QDir().mkpath(sandbox.filePath("data/applications"));
        QFile file(sandbox.filePath("data/applications/wordlark-test-fields.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() +
                   "\nExec=false\nStartupWMClass=" + windowClass.toUtf8() + "\n");
    }

    // Set by setUpDictation.
    QString player;
    std::unique_ptr<test::ProviderServer> groq;
    std::unique_ptr<test::FieldsFixture> fixture;
};

// The first run without a key, after "Skip for now", under a window manager: the held key records, the
// take waits for the key the user is about to save, and onboarding opens beside the application the user
// types in without taking its keyboard.
TEST_F(X11PulseMainTest, WithoutAKeyTheTakeWaitsAndOnboardingOpensWithoutTakingTheFocus) {
    if (!qEnvironmentVariableIsSet("WORDLARK_TEST_SOUND_SERVER"))
        GTEST_SKIP() << "no test sound server (scripts/test starts one)";
    const QString player = QStandardPaths::findExecutable("paplay");
    ASSERT_FALSE(player.isEmpty()) << "paplay is not installed";
    test::X11WindowManager windowManager(display);
    if (!windowManager.isRunning()) GTEST_SKIP() << "openbox is not installed (scripts/install-deps)";
    ASSERT_TRUE(bus->startUnlockedKeyring()) << "gnome-keyring-daemon did not come up";
    ASSERT_TRUE(bus->startAccessibilityBus()) << "at-spi-bus-launcher did not come up";
    test::ProviderServer groq(STTProvider::groq);

    qputenv("DISPLAY", display);
    test::FieldsFixture fixture(QStringLiteral(LARK_QT_FIELDS_FIXTURE));
    ASSERT_TRUE(fixture.isRunning()) << "the fixture application did not start";
    DisplayProbe probe(display);
    ASSERT_TRUE(probe.isOpen());

    // The user types in the application; Wordlark starts at login beside it.
    test::X11Desktop desktop;
    ASSERT_TRUE(fixture.focus("line"));
    ASSERT_TRUE(test::runUntil([&] { return desktop.activeWindowPid() == fixture.pid; }));
    writeDefaults(R"({"lark.onboarded": true})");
    environment.insert(QString::fromLatin1(ServiceAddresses::environmentVariable(Service::groq)),
                       groq.baseURL());
    program.setProcessEnvironment(environment);
    ASSERT_TRUE(startAndWaitForLaunch({AutostartLoginItem::loginArgument}))
        << program.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return debugLog().contains(" tap created (key=rightCommand)\n"); }, 10000))
        << "log: " << debugLog().toStdString();
    ASSERT_TRUE(windowManager.sync());
    ASSERT_EQ(desktop.activeWindowPid(), fixture.pid);

    std::string why;
    ASSERT_TRUE(holdKeyWhileATonePlays(probe, player, why)) << why;

    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& [window, title] : probe.windowsOf(program.processId()))
                if (window.topLevel && title == "Welcome to Wordlark") return true;
            return false;
        },
        30000))
        << "onboarding did not open\nlog: " << debugLog().toStdString();
    ASSERT_TRUE(windowManager.sync());
    EXPECT_EQ(desktop.activeWindowPid(), fixture.pid) << "onboarding took the focus";
    EXPECT_EQ(fixture.contents("line"), "");
    // Kept for the key the user is about to save: no request and no history entry yet, the take pending.
    EXPECT_TRUE(groq.requests().empty());
    EXPECT_TRUE(waitUntil(
        [&] { return QDir(sandbox.filePath("data/Wordlark/pending")).entryList(QDir::Files).size() == 1; },
        10000));
    EXPECT_TRUE(readFile("data/Wordlark/history.json").isEmpty() ||
                QJsonDocument::fromJson(readFile("data/Wordlark/history.json").toUtf8()).array().isEmpty());
}

// One whole dictation on the real desktop: the held key, the recording from the sound server, the
// key from the keyring, the provider's answer, the text in another application's focused field through
// the accessibility bus, and the history entry that names that application.
TEST_F(X11PulseMainTest, AHeldKeyDictatesIntoTheFocusedFieldOfAnotherApplication) {
    if (!qEnvironmentVariableIsSet("WORDLARK_TEST_SOUND_SERVER"))
        GTEST_SKIP() << "no test sound server (scripts/test starts one)";
    const QString player = QStandardPaths::findExecutable("paplay");
    ASSERT_FALSE(player.isEmpty()) << "paplay is not installed";
    ASSERT_TRUE(bus->startUnlockedKeyring()) << "gnome-keyring-daemon did not come up";
    ASSERT_TRUE(bus->startAccessibilityBus()) << "at-spi-bus-launcher did not come up";
    LibsecretStore secrets;
    const QString key = QStringLiteral("gsk_end-to-end-test-key");
    ASSERT_EQ(Keychain(secrets).set(key, keychainAccount(STTProvider::groq)), Keychain::WriteResult::stored);

    test::ProviderServer groq(STTProvider::groq);
    const QString transcript = QStringLiteral("The lark sings at dawn.");
    groq.setTranscript(transcript.toStdString());

    // Another application, which the desktop knows by an entry of its own.
    qputenv("DISPLAY", display);
    test::FieldsFixture fixture(QStringLiteral(LARK_QT_FIELDS_FIXTURE));
    ASSERT_TRUE(fixture.isRunning()) << "the fixture application did not start";
    DisplayProbe probe(display);
    ASSERT_TRUE(probe.isOpen());
    const QString fixtureClass = probe.windowClass(Window(fixture.window));
    ASSERT_FALSE(fixtureClass.isEmpty());
    installDesktopEntry(fixtureClass, QStringLiteral("Wordlark Test Fields"));

    writeDefaults(R"({"lark.onboarded": true})");
    environment.insert(QString::fromLatin1(ServiceAddresses::environmentVariable(Service::groq)),
                       groq.baseURL());
    program.setProcessEnvironment(environment);
    ASSERT_TRUE(startAndWaitForLaunch()) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return debugLog().contains(" tap created (key=rightCommand)\n"); }, 10000))
        << "log: " << debugLog().toStdString();

    // The field takes the focus while the program watches, as a user clicks into it.
    test::X11Desktop desktop;
    ASSERT_TRUE(desktop.isOpen());
    desktop.activate(fixture.window);
    ASSERT_EQ(desktop.activeWindowPid(), fixture.pid);
    ASSERT_TRUE(fixture.focus("text"));
    ASSERT_TRUE(fixture.focus("line"));

    // The key is held while the take plays, then let go.
    std::string why;
    ASSERT_TRUE(holdKeyWhileATonePlays(probe, player, why)) << why;

    EXPECT_TRUE(waitUntil([&] { return fixture.contents("line") == transcript; }, 30000))
        << "the field holds \"" << fixture.contents("line").toStdString()
        << "\"\nlog: " << debugLog().toStdString()
        << "\ninsert log: " << readFile("data/Wordlark/insert-debug.log").toStdString()
        << "\nstderr: " << program.readAllStandardError().toStdString();
    // The field shows the text before the read-back that confirms it is logged.
    EXPECT_TRUE(waitUntil(
        [&] {
            return readFile("data/Wordlark/insert-debug.log")
                .contains("[Wordlark Test Fields] AX insert verified");
        },
        10000))
        << readFile("data/Wordlark/insert-debug.log").toStdString();

    // One request, with the take and the key from the keyring.
    const std::vector<test::RecordedRequest> requests = groq.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("WAVE"), std::string::npos) << "no WAV in the request";
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + key.toStdString());

    // The history names the application the text went to.
    QJsonArray entries;
    ASSERT_TRUE(waitUntil(
        [&] {
            entries = QJsonDocument::fromJson(readFile("data/Wordlark/history.json").toUtf8()).array();
            return !entries.isEmpty();
        },
        10000))
        << readFile("data/Wordlark/history.json").toStdString();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].toObject().value("text").toString(), transcript);
    EXPECT_EQ(entries[0].toObject().value("targetApp").toString(), "Wordlark Test Fields");
}

// Under a window manager without a tray, the user starts Wordlark while typing in another application
// and holds the dictation key from 1 s to 4 s after the start: the main window opens meanwhile without
// taking the keyboard, and the text lands in the user's field.
TEST_F(X11PulseMainTest, WithoutATrayADictationHeldWhileTheWindowOpensLandsInTheUsersField) {
    test::X11WindowManager windowManager(display);
    if (!windowManager.isRunning()) GTEST_SKIP() << "openbox is not installed (scripts/install-deps)";
    const QString transcript = QStringLiteral("The window waits its turn.");
    ASSERT_NO_FATAL_FAILURE(setUpDictation(transcript));
    if (IsSkipped()) return;
    DisplayProbe probe(display);
    ASSERT_TRUE(probe.isOpen());
    ASSERT_FALSE(probe.trayIsRunning());
    const QString tone = writeToneWAV(3000);
    ASSERT_FALSE(tone.isEmpty());

    test::X11Desktop desktop;
    ASSERT_TRUE(fixture->focus("line"));
    ASSERT_TRUE(test::runUntil([&] { return desktop.activeWindowPid() == fixture->pid; }));
    QFile::remove(sandbox.filePath("data/Wordlark/hotkey-debug.log"));
    QElapsedTimer sinceStart;
    sinceStart.start();
    program.start(QStringLiteral(LARK_WORDLARK_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return debugLog().contains(" tap created (key=rightCommand)\n"); }, 30000))
        << "log: " << debugLog().toStdString();
    // The user's hold, as the scenario times it (not a synchronisation): from 1 s to 4 s after the start.
    if (sinceStart.elapsed() < 1000) QThread::msleep(ulong(1000 - sinceStart.elapsed()));
    ASSERT_FALSE(mainWindow(probe)) << "the window opened " << sinceStart.elapsed()
                                    << " ms after the start, before the key could be pressed";
    const qint64 pressedAt = sinceStart.elapsed();
    probe.key(XK_Super_R, true);
    QProcess play;
    play.start(player, {tone});
    std::optional<qint64> windowAt;
    while (play.state() != QProcess::NotRunning || sinceStart.elapsed() < 4000) {
        if (!windowAt && mainWindow(probe)) windowAt = sinceStart.elapsed();
        play.waitForFinished(20);
        ASSERT_LT(sinceStart.elapsed(), 30000) << "the tone did not end";
    }
    if (!windowAt && mainWindow(probe)) windowAt = sinceStart.elapsed();
    probe.key(XK_Super_R, false);
    const qint64 releasedAt = sinceStart.elapsed();
    ASSERT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();

    // The window opened while the key was held.
    ASSERT_TRUE(windowAt.has_value())
        << "no main window while the key was held (" << pressedAt << " to " << releasedAt
        << " ms)\nstderr: " << program.readAllStandardError().toStdString();
    RecordProperty("main window ms after start", int(*windowAt));
    EXPECT_TRUE(waitUntil([&] { return fixture->contents("line") == transcript; }, 30000))
        << "the field holds \"" << fixture->contents("line").toStdString()
        << "\"\nlog: " << debugLog().toStdString()
        << "\ninsert log: " << readFile("data/Wordlark/insert-debug.log").toStdString();
    ASSERT_TRUE(windowManager.sync());
    EXPECT_EQ(desktop.activeWindowPid(), fixture->pid) << "the main window took the focus";
}

// Every thread of the running program carries a name of the thread map, none cut to the kernel's 15
// characters: read from /proc after a whole dictation, when the threads that start with their first
// job have started.
TEST_F(X11PulseMainTest, EveryThreadOfTheRunningProgramIsInTheThreadMap) {
    const QString transcript = QStringLiteral("Each thread has its name.");
    ASSERT_NO_FATAL_FAILURE(setUpDictation(transcript));
    if (IsSkipped()) return;
    DisplayProbe probe(display);
    ASSERT_TRUE(probe.isOpen());

    // The sync folder in use, so its writer has work.
    environment.insert("WORDLARK_SYNC_DIR", syncFolder());
    program.setProcessEnvironment(environment);
    ASSERT_TRUE(startAndWaitForLaunch()) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return debugLog().contains(" tap created (key=rightCommand)\n"); }, 10000))
        << "log: " << debugLog().toStdString();
    // Without a tray the main window opens first; then the user clicks into the field.
    ASSERT_TRUE(waitUntil([&] { return mainWindow(probe).has_value(); }, 30000));
    test::X11Desktop desktop;
    desktop.activate(fixture->window);
    ASSERT_TRUE(fixture->focus("line"));
    std::string why;
    ASSERT_TRUE(holdKeyWhileATonePlays(probe, player, why)) << why;
    ASSERT_TRUE(waitUntil([&] { return fixture->contents("line") == transcript; }, 30000))
        << "log: " << debugLog().toStdString();
    ASSERT_TRUE(waitUntil([&] { return historyFile().contains(transcript.toUtf8()); }, 10000));

    for (const std::string_view name : threadMap)
        EXPECT_LE(name.size(), 15u) << name << " is longer than the kernel keeps";
    QStringList names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(program.processId());
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    ASSERT_FALSE(names.isEmpty());
    names.removeDuplicates();
    names.sort();
    RecordProperty("threads", names.join(", ").toStdString());
    for (const QString& name : names)
        EXPECT_TRUE(std::find(std::begin(threadMap), std::end(threadMap), name.toStdString()) !=
                    std::end(threadMap))
            << name.toStdString() << " is not in the thread map (threads: " << names.join(", ").toStdString()
            << ")";
}

// Beside a desktop service that never answers (each on a bus of the test's own), the program answers
// on its bus name at once, its window opens, a dictation reaches the field (by paste where the
// accessibility bus is mute) and SIGTERM ends it. The figures are recorded; the waits are bounded far
// above them, for a loaded machine, and below the 25 s of one blocking call to the mute service.
class X11PulseMuteServiceTest : public X11PulseMainTest {
protected:
    enum class Mute { accessibilityBus, accessibilityRegistry, trayWatcher };

    // The name answered and the window up within 3 s of the start, the end within 2 s of SIGTERM.
    static constexpr int startBoundMilliseconds = 3000;
    static constexpr int quitBoundMilliseconds = 2000;
    // What a sanitized build on a loaded machine is given for either.
    static constexpr int loadedMachineFactor = 5;

    void TearDown() override {
        if (muteOwner.state() != QProcess::NotRunning) {
            ::kill(pid_t(muteOwner.processId()), SIGCONT);
            muteOwner.kill();
            muteOwner.waitForFinished(10000);
        }
        X11PulseMainTest::TearDown();
    }

    // True once a call to the program's name has its answer, which comes from its main thread.
    bool answersOnItsName() {
        const QDBusMessage answer = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                           QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                           QStringLiteral("Introspect")),
            QDBus::Block, 200);
        return answer.type() == QDBusMessage::ReplyMessage;
    }

    void startBesideAMuteServiceAndDictate(Mute mute) {
        const QString transcript = QStringLiteral("Nothing waits on a silent peer.");
        // The field's application is up before the service goes mute, as it would be on the desktop.
        ASSERT_NO_FATAL_FAILURE(setUpDictation(transcript));
        if (IsSkipped()) return;
        DisplayProbe probe(display);
        ASSERT_TRUE(probe.isOpen());
        ASSERT_TRUE(bus->waitForAccessibleApplication()) << "the fixture did not register with the registry";
        // The user's field has the focus in its application before the service goes mute: a Qt
        // application beside a stopped registry blocks in its own bridge when its focus moves.
        ASSERT_TRUE(fixture->focus("line"));
        switch (mute) {
        case Mute::accessibilityBus:
            ASSERT_TRUE(bus->stopAccessibilityBus());
            break;
        case Mute::accessibilityRegistry:
            ASSERT_TRUE(bus->stopAccessibilityRegistry()) << "the registry was not found";
            break;
        case Mute::trayWatcher:
            muteOwner.start(QStringLiteral(LARK_BUS_NAME_OWNER), {"org.kde.StatusNotifierWatcher"});
            ASSERT_TRUE(muteOwner.waitForReadyRead(10000) && muteOwner.readLine().startsWith("owned"))
                << muteOwner.readAllStandardError().toStdString();
            ::kill(pid_t(muteOwner.processId()), SIGSTOP);
            break;
        }

        QElapsedTimer sinceStart;
        sinceStart.start();
        program.start(QStringLiteral(LARK_WORDLARK_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        const int startWait = startBoundMilliseconds * loadedMachineFactor;
        ASSERT_TRUE(waitUntil([&] { return answersOnItsName(); }, startWait))
            << "no answer on its bus name\nstderr: " << program.readAllStandardError().toStdString();
        const qint64 answeredAt = sinceStart.elapsed();
        std::optional<DisplayProbe::Found> window;
        ASSERT_TRUE(waitUntil([&] { return (window = mainWindow(probe)).has_value(); },
                              int(std::max<qint64>(0, startWait - sinceStart.elapsed()))))
            << "no main window " << startWait
            << " ms after the start\nstderr: " << program.readAllStandardError().toStdString();
        const qint64 windowAt = sinceStart.elapsed();
        ASSERT_TRUE(
            waitUntil([&] { return debugLog().contains(" tap created (key=rightCommand)\n"); }, 30000))
            << "log: " << debugLog().toStdString();

        // The user goes back to the field's window and dictates.
        test::X11Desktop desktop;
        desktop.activate(fixture->window);
        QElapsedTimer sincePress;
        sincePress.start();
        std::string why;
        ASSERT_TRUE(holdKeyWhileATonePlays(probe, player, why)) << why;
        EXPECT_TRUE(waitUntil([&] { return fixture->contents("line") == transcript; }, 60000))
            << "the field holds \"" << fixture->contents("line").toStdString()
            << "\"\nlog: " << debugLog().toStdString()
            << "\ninsert log: " << readFile("data/Wordlark/insert-debug.log").toStdString();
        const qint64 insertedAfter = sincePress.elapsed();

        // Never a signal to process 0, which is the test's own group.
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(quitBoundMilliseconds * loadedMachineFactor))
            << "SIGTERM did not end the program within " << quitBoundMilliseconds * loadedMachineFactor
            << " ms";
        const qint64 quitTook = quitting.elapsed();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();

        if (mute != Mute::trayWatcher)
            EXPECT_TRUE(debugLog().contains("the toolkit's accessibility bridge stays off for this run: "))
                << debugLog().toStdString();
        else
            EXPECT_TRUE(
                debugLog().contains("no tray icon (the desktop's StatusNotifierWatcher did not answer)"))
                << debugLog().toStdString();
        RecordProperty("answers on its name, ms after start", int(answeredAt));
        RecordProperty("main window, ms after start", int(windowAt));
        RecordProperty("text in the field, ms after the press", int(insertedAfter));
        RecordProperty("SIGTERM to exit, ms", int(quitTook));
        std::printf("figures: answers on its name %lld ms, window %lld ms after start; text in the field "
                    "%lld ms after the press; SIGTERM to exit %lld ms\n",
                    answeredAt, windowAt, insertedAfter, quitTook);
    }

    QProcess muteOwner;
};

TEST_F(X11PulseMuteServiceTest, BesideAMuteAccessibilityBusItStartsAndDictatesByPaste) {
    startBesideAMuteServiceAndDictate(Mute::accessibilityBus);
}

TEST_F(X11PulseMuteServiceTest, BesideAStoppedAccessibilityRegistryItStartsAndDictates) {
    startBesideAMuteServiceAndDictate(Mute::accessibilityRegistry);
}

TEST_F(X11PulseMuteServiceTest, BesideAMuteStatusNotifierWatcherItStartsAndDictates) {
    startBesideAMuteServiceAndDictate(Mute::trayWatcher);
}

} // namespace
} // namespace lark
