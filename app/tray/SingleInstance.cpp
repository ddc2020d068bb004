#include "app/tray/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

namespace lark {

namespace {
constexpr int answerMilliseconds = 10000;
}

SingleInstance::SingleInstance(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , connection_(std::move(connection)) {}

SingleInstance::~SingleInstance() {
    if (!owner_) return;
    connection_.unregisterObject(objectPath);
    connection_.unregisterService(serviceName);
}

SingleInstance::Role SingleInstance::claim() {
    if (!connection_.isConnected() || !connection_.interface()) return Role::alone;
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
        if (!taken.isValid()) return Role::alone;

        const QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                                 QStringLiteral("Activate"));
        const QDBusMessage answer = connection_.call(call, QDBus::Block, answerMilliseconds);
        if (answer.type() == QDBusMessage::ReplyMessage) return Role::second;
        if (answer.errorName() != QDBusError::errorString(QDBusError::ServiceUnknown) &&
            answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            // The owner is there but does not answer (busy or stuck): it still owns the stores.
            return Role::second;
    }
    return Role::second;
}

QString SingleInstance::handedOverMessage() {
    return QStringLiteral("Wordlark is already running; its window is shown.");
}

void SingleInstance::Activate() {
    emit activated();
}

} // namespace lark
