// Owns a name on the session bus (its first argument) and prints "owned" once it does; then it waits
// until it is ended. A test stops it (SIGSTOP) to make a peer that holds the name and never answers.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc < 2) return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerService(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "the name could not be owned\n");
        return 1;
    }
    std::printf("owned\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
