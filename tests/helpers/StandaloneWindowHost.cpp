// One of the standalone windows on a real display, for tests that look at it from outside.
// Usage: standalone_window_host about|guide. Shows the window as the application does, prints its X
// window id in decimal on one line, and ends when standard input closes.
#include "app/windows/AboutWindow.h"
#include "app/windows/UserGuideWindow.h"
#include "app/windows/WindowPlacement.h"
#include "kit/storage/ResourceBundle.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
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
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QByteArray kind = argc == 2 ? QByteArray(argv[1]) : QByteArray();
    NoOpener opener;
    std::unique_ptr<QWidget> window;
    if (kind == "about")
        window = std::make_unique<AboutWindow>(opener);
    else if (kind == "guide")
        window = std::make_unique<UserGuideWindow>(LarkKit::userGuideFolder(), opener, nullptr);
    if (!window) {
        std::fprintf(stderr, "usage: standalone_window_host about|guide\n");
        return 2;
    }
    bringToFront(*window);
    QTimer::singleShot(0, [&] {
        std::printf("%llu\n", static_cast<unsigned long long>(window->winId()));
        std::fflush(stdout);
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QApplication::quit();
    });
    return application.exec();
}
