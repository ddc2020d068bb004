// One computer's history in its own process, for tests that run two of them on one sync folder.
// Usage: history_peer <product folder> <sync folder>. Reads commands from standard input:
//   add <text>     adds a dictation
//   remove <id>    deletes a dictation
// and prints "entries" and the ids, newest first, at start and whenever the history changes.
#include "kit/history/HistoryStore.h"
#include "kit/history/KeptAudio.h"
#include "kit/storage/JsonCoding.h"
#include "platform/linux/cloudstore/FileCloudStore.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using namespace lark;

namespace {
void printEntries(const HistoryStore& history) {
    QStringList line{"entries"};
    for (const HistoryEntry& entry : history.entries())
        line << JsonCoding::uuidText(entry.id);
    std::printf("%s\n", qPrintable(line.join(' ')));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: history_peer <product folder> <sync folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    KeptAudio::setDirectoryOverride(folder + "/recent-audio");
    Defaults defaults(folder + "/defaults.json");
    FileCloudStore cloud(QString::fromLocal8Bit(argv[2]));
    HistoryStore history(folder, defaults, &cloud);
    // Queued, so the line goes out once the change is also in the files.
    QObject::connect(
        &history, &HistoryStore::entriesChanged, &application, [&] { printEntries(history); },
        Qt::QueuedConnection);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (size <= 0) {
            QCoreApplication::quit();
            return;
        }
        for (const QByteArray& command : QByteArray(buffer, size).split('\n')) {
            if (command.startsWith("add ")) {
                const HistoryEntry entry{QUuid::createUuid(), QString::fromUtf8(command.mid(4)),
                                         QDateTime::currentDateTimeUtc()};
                history.add(entry);
            } else if (command.startsWith("remove ")) {
                history.remove({QUuid::fromString(QString::fromLatin1(command.mid(7)))});
            }
        }
    });
    printEntries(history);
    return application.exec();
}
