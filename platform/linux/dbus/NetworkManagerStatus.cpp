/*
 * Reduces two NetworkManager properties to one connectivity value without blocking the caller. The
 * reply that readAll asks for and later change signals both pass through apply, which stores the
 * raw values, and then update, which maps them and announces a difference. The constructor
 * subscribes before it reads, so a change that falls between the two is not lost.
 */
#include "platform/linux/dbus/NetworkManagerStatus.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace lark {

namespace {

const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
const QString interfaceName = QStringLiteral("org.freedesktop.NetworkManager");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
// NetworkManager answers from memory; a later answer still counts, through its change signal.
constexpr int callTimeoutMs = 1000;

// NMConnectivityState and NMState
enum : uint {
    connectivityUnknown = 0,
    connectivityNone = 1,
    connectivityPortal = 2,
    connectivityLimited = 3,
    connectivityFull = 4,
    stateAsleep = 10,
    stateConnecting = 40,
    stateConnectedGlobal = 70,
};

// A value of another type, or an invalid variant, counts as absent rather than being converted to
// 0.
std::optional<uint> unsignedValue(const QVariant& value) {
    if (value.typeId() != QMetaType::UInt) return std::nullopt;
    return value.toUInt();
}

} // namespace

NetworkManagerStatus::NetworkManagerStatus(QDBusConnection systemBus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(systemBus)) {
    // Without a system bus the value stays unknown, and unavailable is not emitted.
    if (!bus_.isConnected()) return;
    bus_.connect(service, path, properties, "PropertiesChanged", this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    auto* watcher = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &NetworkManagerStatus::serviceOwnerChanged);
    readAll();
}

Connectivity NetworkManagerStatus::fromNetworkManager(std::optional<uint> connectivity,
                                                      std::optional<uint> state) {
    // An absent connectivity and a 0 both leave the decision to the state. With connectivity 0,
    // state 70 gives connected, 20 gives notConnected, and 50 falls outside both tests and gives
    // unknown.
    switch (connectivity.value_or(connectivityUnknown)) {
    case connectivityFull:
        return Connectivity::connected;
    case connectivityNone:
    case connectivityPortal:
    case connectivityLimited:
        return Connectivity::notConnected;
    default:
        break;
    }
    if (!state) return Connectivity::unknown;
    if (*state == stateConnectedGlobal) return Connectivity::connected;
    if (*state >= stateAsleep && *state <= stateConnecting) return Connectivity::notConnected;
    return Connectivity::unknown;
}

void NetworkManagerStatus::readAll() {
    QDBusMessage getAll = QDBusMessage::createMethodCall(service, path, properties, "GetAll");
    getAll << interfaceName;
    // As a child of this object the watcher is destroyed with it, so the reply can't reach a
    // deleted receiver.
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(getAll, callTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *finished;
        if (!reply.isError()) {
            apply(reply.value());
            return;
        }
        // No answer: it stays unknown.
        emit unavailable(reply.error().type() == QDBusError::NoReply
                             ? QStringLiteral("NetworkManager did not answer within a second")
                             : QStringLiteral("NetworkManager cannot be asked: ") + reply.error().name());
    });
}

void NetworkManagerStatus::propertiesChanged(const QString& changedInterface, const QVariantMap& changed,
                                             const QStringList&) {
    // The signal belongs to the shared Properties interface; its first argument names the
    // interface whose values changed.
    if (changedInterface == interfaceName) apply(changed);
}

void NetworkManagerStatus::serviceOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    // The stored values came from the previous owner. They are dropped and announced as unknown
    // before the new owner is asked; an empty newOwner means that nobody is left to ask.
    nmConnectivity_.reset();
    nmState_.reset();
    update();
    if (!newOwner.isEmpty()) readAll();
}

void NetworkManagerStatus::apply(const QVariantMap& changed) {
    // A change signal may carry just one of the two, so a missing key keeps the stored value.
    if (changed.contains("Connectivity")) nmConnectivity_ = unsignedValue(changed.value("Connectivity"));
    if (changed.contains("State")) nmState_ = unsignedValue(changed.value("State"));
    update();
}

void NetworkManagerStatus::update() {
    const Connectivity now = fromNetworkManager(nmConnectivity_, nmState_);
    if (now == connectivity_) return;
    // Stored before the signal, so that a slot calling connectivity() already reads the new value.
    connectivity_ = now;
    emit connectivityChanged();
}

} // namespace lark
