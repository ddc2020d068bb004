#pragma once

#include <QDeadlineTimer>

#include <functional>

namespace lark {

// What the quit waits for before the process ends, in this order: the store thread's work (a take's
// pending file, its history entry), the settings' last changes, the work of the shared pool (requests),
// the sync folder's writes and the keyring's lane. Each wait has its turn even when one before it ran
// out, so a request still in flight never costs the user's last settings. An unset wait counts as done.
struct QuitWaits {
    using Wait = std::function<bool(QDeadlineTimer deadline)>;
    Wait storeThread;
    Wait settings;
    Wait backgroundWork;
    Wait syncFolder;
    Wait keyring;

    // Runs each wait: the store thread and the pool within `work`, the rest within `drain`. True when
    // every one finished.
    bool run(QDeadlineTimer work, QDeadlineTimer drain) const;
};

} // namespace lark
