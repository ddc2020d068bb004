// One of the application's windows on a real display, for tests that look at it from outside.
// Usage: standalone_window_host about|guide|main-leave|main-take|main-behind|main-churn|every-window [font
// factor]. `every-window` opens every window in each of its states one after another, at the application font
// times the factor, and prints "available x y w h" for the primary screen's free area, then
// "<name> x y w h" for each window's frame, then "done", and ends. `walk` shows the same windows and
// states one at a time, prints "shown <name>" for each and goes on to the next when a line arrives on
// standard input (for a look from outside, such as a screen reader's), then prints "done" and ends.
// Otherwise it shows the window as the
// application does (the main window through the application's windows on fakes, opened like the retry
// pass opens it with `leave`, like the tray does with `take`), prints its X window id in decimal on one
// line once the window is mapped and any focus it asked for was requested, and ends when standard input
// closes. `main-churn` then adds, deletes and pulls dictations while the Dictations list is on screen and
// prints "churned N" with the number of dictations listed at the end.
#include "app/controller/AppState.h"
#include "app/windows/AboutWindow.h"
#include "app/windows/AppIcon.h"
#include "app/windows/AppWindows.h"
#include "app/windows/UserGuideWindow.h"
#include "app/windows/WindowPlacement.h"
#include "app/windows/WindowStyle.h"
#include "kit/storage/ResourceBundle.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/EveryWindow.h"
#include "tests/support/FakeAudioOutput.h"
#include "tests/support/FakeCloudStore.h"
#include "tests/support/FakeDesktopOpener.h"
#include "tests/support/WindowFit.h"
#include "tests/support/X11Properties.h"

#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace lark;

namespace {
// Links stay where they are.
class NoOpener final : public DesktopOpener {
public:
    bool openURL(const QUrl&) override { return false; }
    void revealFile(const QString&) override {}
};

// The main window as the application makes it, on fakes.
struct MainWindowOnFakes {
    MainWindowOnFakes() { windows.attach(harness.make()); }

    test::AppStateHarness harness;
    test::FakeAudioOutput output;
    KeptAudioPlayer player{output, [](const QString&) {}};
    test::FakeDesktopOpener opener;
    AppWindows windows{harness.mainWindow, player, opener, harness.defaults, AppWindows::Others{}};
};

// Dictations come and go while the list is on screen: new ones until the list scrolls, deletions until
// it does not, then another computer's pulled in. Answers how many the list shows at the end.
int churnDictations(MainWindowOnFakes& main) {
    HistoryStore& history = main.harness.state->history();
    test::FakeCloudStore elsewhere(main.harness.cloud);
    HistoryStore peer(main.harness.folder.file("peer"), main.harness.defaults, &elsewhere,
                      main.harness.clock);
    const auto dictation = [&main](const QString& text) {
        main.harness.clock.advance(1);
        return HistoryEntry{QUuid::createUuid(), text, main.harness.clock.now()};
    };
    QList<QUuid> added;
    for (int i = 0; i < 30; ++i) {
        const HistoryEntry entry = dictation(QStringLiteral("dictation %1 with a few words to wrap").arg(i));
        added << entry.id;
        history.add(entry);
        QApplication::processEvents();
    }
    for (int i = 0; i < 25; ++i) {
        history.remove({added.takeLast()});
        QApplication::processEvents();
    }
    for (int i = 0; i < 30; ++i)
        peer.add(dictation(QStringLiteral("from the other computer %1").arg(i)));
    main.harness.cloud.settle();
    QApplication::processEvents();
    return int(history.entries().size());
}

// Prints the window's id at its first exposure. The X platform asks for the focus it was told to take
// when the window is mapped, before the exposure, but may still hold that request unsent: a round trip
// first, so that whoever reads the id finds the focus already moved.
class ExposureReport final : public QObject {
public:
    ExposureReport(QWidget& window, std::function<void()> then)
        : window_(window)
        , then_(std::move(then)) {
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !reported_ && window_.windowHandle()->isExposed()) {
            reported_ = true;
            auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            if (x11 && x11->display()) test::waitForServer(x11->display());
            std::printf("%llu\n", static_cast<unsigned long long>(window_.winId()));
            std::fflush(stdout);
            if (then_) QTimer::singleShot(0, then_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
    std::function<void()> then_;
    bool reported_ = false;
};
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    setAppWindowIcon();
    WindowStyle::useReadableLook();
    const QByteArray kind = argc >= 2 ? QByteArray(argv[1]) : QByteArray();
    if (kind == "walk") {
        test::EveryWindow windows;
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        bool closed = false;
        windows.forEach([&](const QString& name, QWidget&) {
            if (closed) return;
            std::printf("shown %s\n", qPrintable(name));
            std::fflush(stdout);
            QEventLoop waiting;
            const QMetaObject::Connection next = QObject::connect(&input, &QSocketNotifier::activated, [&] {
                char buffer[256];
                if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) closed = true;
                waiting.quit();
            });
            waiting.exec();
            QObject::disconnect(next);
        });
        std::printf("done\n");
        std::fflush(stdout);
        return 0;
    }
    if (kind == "every-window") {
        const test::ScaledFont font(argc >= 3 ? QByteArray(argv[2]).toDouble() : 1.0);
        const auto print = [](const QString& name, const QRect& place) {
            std::printf("%s %d %d %d %d\n", qPrintable(name), place.x(), place.y(), place.width(),
                        place.height());
        };
        print(QStringLiteral("available"), QGuiApplication::primaryScreen()->availableGeometry());
        test::EveryWindow windows;
        windows.forEach([&](const QString& name, QWidget& window) { print(name, window.frameGeometry()); });
        std::printf("done\n");
        std::fflush(stdout);
        return 0;
    }
    NoOpener opener;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MainWindowOnFakes> mainWindow;
    QWidget* shown = nullptr;
    if (kind == "about")
        window = std::make_unique<AboutWindow>(opener);
    else if (kind == "guide")
        window = std::make_unique<UserGuideWindow>(LarkKit::userGuideFolder(), opener, nullptr);
    if (window) {
        bringToFront(*window);
        shown = window.get();
    } else if (kind == "main-leave" || kind == "main-take" || kind == "main-behind" || kind == "main-churn") {
        mainWindow = std::make_unique<MainWindowOnFakes>();
        const WindowFocus focus = kind == "main-take"     ? WindowFocus::take
                                  : kind == "main-behind" ? WindowFocus::behind
                                                          : WindowFocus::leave;
        mainWindow->windows.showMainWindow(MainSection::dictations, std::nullopt, focus);
        shown = mainWindow->windows.mainWindow();
    }
    if (!shown) {
        std::fprintf(
            stderr,
            "usage: standalone_window_host about|guide|main-leave|main-take|main-behind|main-churn\n");
        return 2;
    }
    std::function<void()> afterShown;
    if (kind == "main-churn")
        afterShown = [&] {
            std::printf("churned %d\n", churnDictations(*mainWindow));
            std::fflush(stdout);
        };
    ExposureReport report(*shown, afterShown);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QApplication::quit();
    });
    return application.exec();
}
