#include "app/TrayIcon.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wordlark"));
    QApplication::setQuitOnLastWindowClosed(false);

    lark::TrayIcon tray;
    if (!tray.show())
        std::fprintf(stderr, "Wordlark: this desktop has no system tray; running without the tray icon.\n");

    return QApplication::exec();
}
