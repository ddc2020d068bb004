#include "platform/linux/dbus/ToolkitServicesProbe.h"

#include "kit/platform/MainThread.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace lark {

namespace {

const QString busService = QStringLiteral("org.a11y.Bus");
const QString busPath = QStringLiteral("/org/a11y/bus");
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString probeConnection = QStringLiteral("wordlark-a11y-probe");

// A call that ran out of time (or lost its peer) went unanswered; any other reply, an error included,
// is an answer: Qt's own call would have had it as quickly.
bool answered(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage) return true;
    const QDBusError::ErrorType error = QDBusError(reply).type();
    return error != QDBusError::NoReply && error != QDBusError::Timeout && error != QDBusError::Disconnected;
}

QDBusMessage callWithin(const QDBusConnection& bus, const QDBusMessage& call,
                        const QDeadlineTimer& deadline) {
    return bus.call(call, QDBus::Block, int(std::max<qint64>(1, deadline.remainingTime())));
}

// The calls Qt's bridge makes from the main thread when the first widget shows, each within what is
// left of `deadline`: the bus's switches, then (when they say the bridge would start) its address and
// the registry on it. Nothing when each answered; else which one did not. `address` is the one the
// environment gives, if any; `alwaysOn` says the environment turns the bridge on whatever the switches
// say: both are read on the main thread, the one that changes the environment.
std::optional<QString> askAccessibility(const QDeadlineTimer& deadline, QString address, bool alwaysOn) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (address.isEmpty()) {
        // No session bus, or no accessibility bus on it: Qt's bridge only watches for one.
        if (!session.isConnected()) return std::nullopt;
        const QDBusMessage owner =
            callWithin(session,
                       QDBusMessage::createMethodCall(
                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
                           << busService,
                       deadline);
        if (!answered(owner)) return QStringLiteral("the session bus did not answer");
        if (owner.type() != QDBusMessage::ReplyMessage || !owner.arguments().value(0).toBool())
            return std::nullopt;

        QDBusMessage getAll = QDBusMessage::createMethodCall(
            busService, busPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        getAll << QStringLiteral("org.a11y.Status");
        const QDBusMessage status = callWithin(session, getAll, deadline);
        if (!answered(status)) return QStringLiteral("the accessibility bus (org.a11y.Bus) did not answer");
        const QVariantMap switches = qdbus_cast<QVariantMap>(status.arguments().value(0));
        const bool enabled = alwaysOn || switches.value(QStringLiteral("IsEnabled")).toBool() ||
                             switches.value(QStringLiteral("ScreenReaderEnabled")).toBool();
        // Switched off, the bridge asks nothing more.
        if (!enabled) return std::nullopt;

        const QDBusMessage reply = callWithin(
            session,
            QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetAddress")),
            deadline);
        if (!answered(reply)) return QStringLiteral("the accessibility bus did not give its address");
        address = reply.arguments().value(0).toString();
        if (address.isEmpty()) return std::nullopt;
    }

    // A stopped bus holds this connection until libdbus gives up; the main thread has stopped waiting
    // long before.
    QDBusConnection accessibilityBus = QDBusConnection::connectToBus(address, probeConnection);
    std::optional<QString> problem;
    if (!accessibilityBus.isConnected()) {
        // Refused at once: so is Qt's bridge, which then stays off by itself.
        if (deadline.hasExpired())
            problem = QStringLiteral("the accessibility bus did not take a connection");
    } else {
        const QDBusMessage events =
            callWithin(accessibilityBus,
                       QDBusMessage::createMethodCall(registryService, registryPath, registryService,
                                                      QStringLiteral("GetRegisteredEvents")),
                       deadline);
        if (!answered(events)) problem = QStringLiteral("the accessibility registry did not answer");
    }
    QDBusConnection::disconnectFromBus(probeConnection);
    return problem;
}

// Qt's bridge and libatspi both connect straight to an address given in AT_SPI_BUS_ADDRESS without
// asking the session bus, and both stay off at once when that address refuses.
void refuseAccessibilityBus() {
    qputenv("AT_SPI_BUS_ADDRESS", ToolkitServicesProbe::refusingAddress);
    (void)QAccessible::isActive(); // makes the bridge
}

void startNamed(const char* name, std::function<void()> work) {
    std::thread thread(std::move(work));
    ::pthread_setname_np(thread.native_handle(), name);
    thread.detach();
}

} // namespace

struct ToolkitServicesProbe::Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool accessibilityAsked = false;
    std::optional<QString> accessibilityProblem;
    bool trayAsked = false;
    // The main thread no longer waits: an answer from now on is announced.
    bool waitEnded = false;
    int running = 0;
};

ToolkitServicesProbe::ToolkitServicesProbe(std::chrono::milliseconds bound, QObject* parent)
    : QObject(parent)
    , shared_(std::make_shared<Shared>()) {
    const QDeadlineTimer deadline(bound);
    shared_->running = 2;
    // The threads hold what they share, so that one still waiting on a mute service outlives this.
    startNamed(accessibilityThreadName,
               [shared = shared_, deadline, address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS"),
                alwaysOn = qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")] {
                   std::optional<QString> problem = askAccessibility(deadline, address, alwaysOn);
                   std::lock_guard lock(shared->mutex);
                   shared->accessibilityAsked = true;
                   shared->accessibilityProblem = std::move(problem);
                   --shared->running;
                   shared->changed.notify_all();
               });
    QPointer<QObject> guard(this);
    startNamed(trayThreadName, [shared = shared_, guard, this] {
        // Made and dropped here, the icon has Qt ask the watcher and keep its answer for the process;
        // nothing of it is shown.
        { QSystemTrayIcon ask; }
        std::lock_guard lock(shared->mutex);
        shared->trayAsked = true;
        --shared->running;
        shared->changed.notify_all();
        if (shared->waitEnded) postToMainThread(guard, [this] { emit trayAnsweredLate(); });
    });

    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock,
                              std::chrono::nanoseconds(std::max<qint64>(0, deadline.remainingTimeNSecs())),
                              [this] { return shared_->accessibilityAsked && shared_->trayAsked; });
    shared_->waitEnded = true;
    if (!shared_->accessibilityAsked)
        accessibilityOff_ = QStringLiteral("the accessibility bus did not answer");
    else
        accessibilityOff_ = shared_->accessibilityProblem;
    lock.unlock();
    if (accessibilityOff_) {
        *accessibilityOff_ += QStringLiteral(" within %1 ms").arg(bound.count());
        givenAddress_ = qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS")
                            ? std::optional<QByteArray>(qgetenv("AT_SPI_BUS_ADDRESS"))
                            : std::nullopt;
        refusingAddressSet_ = true;
        refuseAccessibilityBus();
    }
}

void ToolkitServicesProbe::restoreAccessibilityAddress() {
    if (!std::exchange(refusingAddressSet_, false)) return;
    if (givenAddress_)
        qputenv("AT_SPI_BUS_ADDRESS", *givenAddress_);
    else
        qunsetenv("AT_SPI_BUS_ADDRESS");
}

ToolkitServicesProbe::~ToolkitServicesProbe() = default;

bool ToolkitServicesProbe::trayAnswered() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->trayAsked;
}

bool ToolkitServicesProbe::finished() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running == 0;
}

} // namespace lark
