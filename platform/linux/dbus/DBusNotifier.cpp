/*
 * Carries named notifications between the processes of one session: post sends a D-Bus signal
 * whose single argument is the name, and receive turns each signal that matches the subscription
 * into notified.
 */
#include "platform/linux/dbus/DBusNotifier.h"

#include <QDBusMessage>
#include <QLoggingCategory>

namespace lark {

namespace {
Q_LOGGING_CATEGORY(notifierLog, "lark.notifier")
const QString signalName = QStringLiteral("Posted");
} // namespace

DBusNotifier::DBusNotifier(QDBusConnection connection, QObject* parent)
    : Notifier(parent)
    , connection_(std::move(connection)) {
    // The empty service name takes the signal from whichever process sends it; a fixed one would
    // narrow the subscription to that name's owner.
    listening_ = connection_.isConnected() && connection_.connect(QString(), objectPath, interfaceName,
                                                                  signalName, this, SLOT(receive(QString)));
    if (!listening_)
        qCInfo(notifierLog) << "no session bus: notifications of the handoff channel are not delivered";
}

void DBusNotifier::post(const QString& name) {
    if (!connection_.isConnected()) return;
    QDBusMessage message = QDBusMessage::createSignal(objectPath, interfaceName, signalName);
    message << name;
    connection_.send(message);
}

void DBusNotifier::receive(const QString& name) {
    emit notified(name);
}

} // namespace lark
