#include "platform/linux/logind/LogindSleepMonitor.h"

#include <QLoggingCategory>

namespace lark {

namespace {
Q_LOGGING_CATEGORY(sleepLog, "lark.sleep")
} // namespace

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection systemBus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(systemBus)) {
    // Naming the service makes the bus deliver only what its current owner sends.
    listening_ = bus_.isConnected() &&
                 bus_.connect(service, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                              "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
    if (!listening_) qCInfo(sleepLog) << "no system bus: sleep and wake are not noticed";
}

void LogindSleepMonitor::prepareForSleep(bool sleeping) {
    if (sleeping)
        emit willSleep();
    else
        emit didWake();
}

} // namespace lark
