// A history process that is cut short at a chosen write to the disk, as a crash or a power loss
// would cut it, for tests that check what a restart makes of the files it left.
// Usage: history_cut <product folder> <sync folder> <remove <id> | clear> <cut at>
// Deletes the dictation (or all of them), writing its files as the application does: on the store
// thread and, for the sync folder, on the cloud writer. The cloud writer is held until the store thread
// has written the history's own files, so that the writes are counted in the order the store makes them
// and not in whichever order the two threads happen to run. The process ends at once, with exit code 3,
// right after its <cut at>-th write reached the disk; when the deletion needed fewer writes it ends
// normally and prints "writes" and how many there were.
#include "kit/history/HistoryStore.h"
#include "kit/history/KeptAudio.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/StoreThread.h"
#include "platform/linux/cloudstore/FileCloudStore.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>

using namespace lark;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const bool clear = arguments.size() == 5 && arguments[3] == "clear";
    const bool remove = arguments.size() == 6 && arguments[3] == "remove";
    if (!clear && !remove) {
        std::fprintf(stderr,
                     "usage: history_cut <product folder> <sync folder> <remove <id> | clear> <cut at>\n");
        return 2;
    }
    const QString folder = arguments[1];
    const int cutAt = arguments.last().toInt();
    KeptAudio::setDirectoryOverride(folder + "/recent-audio");
    Defaults defaults(folder + "/defaults.json");
    FileCloudStore cloud(arguments[2]);
    StoreThread store;
    HistoryStore history(folder, defaults, &cloud);
    history.setWriter([&store](std::function<bool()> write) { store.run([write] { write(); }); });
    // Whatever the start wrote is not part of the deletion.
    store.waitForIdle();
    cloud.waitForIdle();

    static std::atomic<int> writes = 0;
    static int cut = 0;
    cut = cutAt;
    AtomicFile::setWriteObserver([](const QString&) {
        if (++writes == cut) {
            std::fflush(nullptr);
            std::_Exit(3);
        }
    });
    std::promise<void> localWritesDone;
    std::shared_future<void> syncMayWrite = localWritesDone.get_future().share();
    cloud.setBeforeSwap([syncMayWrite](const QString&) { syncMayWrite.wait(); });
    if (clear)
        history.clear();
    else
        history.remove({QUuid::fromString(arguments[4])});
    store.waitForIdle();
    localWritesDone.set_value();
    // What the writers report back may ask for more writes.
    for (int round = 0; round < 3; ++round) {
        store.waitForIdle();
        cloud.waitForIdle();
        QCoreApplication::sendPostedEvents();
    }
    std::printf("writes %d\n", writes.load());
    std::fflush(stdout);
    return 0;
}
