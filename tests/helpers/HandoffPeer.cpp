// One process of the handoff channel, for tests that run several on one group's container.
// Usage: handoff_peer <parent folder> <group> write <key> <count>
//          sets <key> to 1, 2, ... <count>, each change written before the next is made
//        handoff_peer <parent folder> <group> read <count> <key>...
//          reads the keys over and over until each holds <count> or standard input ends; prints
//          "backwards <key> <from> <to>" for every read older than one before it, then
//          "done" (all reached <count>) or "stopped" and the last values read.
#include "kit/handoff/AppGroup.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <poll.h>
#include <unistd.h>

using namespace lark;

namespace {

bool inputEnded() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) <= 0) return false;
    char byte = 0;
    return ::read(STDIN_FILENO, &byte, 1) <= 0;
}

int write(Defaults& defaults, const QString& key, qint64 count) {
    for (qint64 value = 1; value <= count; ++value) {
        defaults.setInteger(key, value);
        if (!defaults.flush()) return 1;
    }
    return 0;
}

int read(const Defaults& defaults, const QStringList& keys, qint64 count) {
    std::map<QString, qint64> last;
    for (;;) {
        bool all = true;
        for (const QString& key : keys) {
            const qint64 value = defaults.integer(key).value_or(0);
            if (value < last[key])
                std::printf("backwards %s %lld %lld\n", qPrintable(key), static_cast<long long>(last[key]),
                            static_cast<long long>(value));
            last[key] = value;
            all = all && value == count;
        }
        if (all || inputEnded()) {
            std::printf("%s", all ? "done" : "stopped");
            for (const QString& key : keys)
                std::printf(" %s=%lld", qPrintable(key), static_cast<long long>(last[key]));
            std::printf("\n");
            return 0;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 6 || (arguments[3] != "write" && arguments[3] != "read")) {
        std::fprintf(stderr, "usage: handoff_peer <parent folder> <group> write <key> <count>\n"
                             "       handoff_peer <parent folder> <group> read <count> <key>...\n");
        return 2;
    }
    AppGroup group(arguments[2], arguments[1]);
    const std::shared_ptr<Defaults> defaults = group.defaults();
    if (!defaults) return 2;
    if (arguments[3] == "write") return write(*defaults, arguments[4], arguments[5].toLongLong());
    return read(*defaults, arguments.mid(5), arguments[4].toLongLong());
}
