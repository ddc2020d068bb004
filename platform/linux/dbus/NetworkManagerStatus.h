#pragma once

#include "app/platform/NetworkStatus.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace lark {

// The network as NetworkManager sees it: its Connectivity and State on the system bus, read once
// without waiting and then kept up to date from its PropertiesChanged signal. Only the owner of
// org.freedesktop.NetworkManager is listened to. Unknown until it answers, and whenever it is gone.
class NetworkManagerStatus final : public QObject, public NetworkStatus {
    Q_OBJECT

public:
    static inline const QString service = QStringLiteral("org.freedesktop.NetworkManager");

    explicit NetworkManagerStatus(QDBusConnection systemBus = QDBusConnection::systemBus(),
                                  QObject* parent = nullptr);

    Connectivity connectivity() const override { return connectivity_; }

    // NetworkManager's own judgement: full connectivity is connected; none, a captive portal or a
    // network without the internet is not; without a connectivity check its State decides
    // (global connection, or asleep to connecting); anything else is unknown.
    static Connectivity fromNetworkManager(std::optional<uint> connectivity, std::optional<uint> state);

signals:
    void connectivityChanged();
    // The state could not be read, and why; it stays unknown until NetworkManager says otherwise.
    void unavailable(const QString& reason);

private slots:
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                           const QStringList& invalidated);
    void serviceOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void readAll();
    void apply(const QVariantMap& properties);
    void update();

    QDBusConnection bus_;
    std::optional<uint> nmConnectivity_;
    std::optional<uint> nmState_;
    Connectivity connectivity_ = Connectivity::unknown;
};

} // namespace lark
