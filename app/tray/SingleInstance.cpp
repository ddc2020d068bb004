#include "app/tray/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

namespace lark {

namespace {
// Each call of the claim waits this long at most: the bus answers the name request itself at once, and
// a running Wordlark answers from its event loop, which never waits long.
constexpr int answerMilliseconds = 1000;
} // namespace

SingleInstance::SingleInstance(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , connection_(std::move(connection)) {}

SingleInstance::~SingleInstance() {
    if (!owner_) return;
    connection_.unregisterObject(objectPath);
    connection_.unregisterService(serviceName);
}

SingleInstance::Role SingleInstance::claim() {
    QDBusConnectionInterface* bus = connection_.isConnected() ? connection_.interface() : nullptr;
    if (!bus) return Role::alone;
    const int busTimeout = bus->timeout();
    bus->setTimeout(answerMilliseconds);
    const Role role = claimWithin();
    bus->setTimeout(busTimeout);
    return role;
}

SingleInstance::Role SingleInstance::claimWithin() {
    // Two tries: the owner may end between our attempt to take the name and our call to it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The object is there before the name, so a caller never finds the name without it.
        connection_.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken =
            connection_.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                                     QDBusConnectionInterface::DontAllowReplacement);
        if (taken.isValid() && taken.value() == QDBusConnectionInterface::ServiceRegistered) {
            owner_ = true;
            return Role::first;
        }
        connection_.unregisterObject(objectPath);
        // A bus that does not answer: the name's owner, if any, cannot be told apart from none.
        if (!taken.isValid())
            return taken.error().type() == QDBusError::NoReply || taken.error().type() == QDBusError::Timeout
                       ? Role::unanswered
                       : Role::alone;

        const QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                                 QStringLiteral("Activate"));
        const QDBusMessage answer = connection_.call(call, QDBus::Block, answerMilliseconds);
        if (answer.type() == QDBusMessage::ReplyMessage) return Role::second;
        if (answer.errorName() != QDBusError::errorString(QDBusError::ServiceUnknown) &&
            answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            // The owner is there but does not answer (busy or stuck): it still owns the stores.
            return Role::unanswered;
    }
    return Role::unanswered;
}

QString SingleInstance::handedOverMessage() {
    return QStringLiteral("Wordlark is already running; its window is shown.");
}

QString SingleInstance::unansweredMessage() {
    return QStringLiteral("Wordlark seems to be running already but did not answer in time, so its window "
                          "could not be shown. This launch ends so that two copies do not share the "
                          "dictations; try again in a moment.");
}

void SingleInstance::Activate() {
    emit activated();
}

} // namespace lark
