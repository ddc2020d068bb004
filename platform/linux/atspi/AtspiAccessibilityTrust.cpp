#include "platform/linux/atspi/AtspiAccessibilityTrust.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace lark {

namespace {

const QString service = QStringLiteral("org.a11y.Bus");
const QString path = QStringLiteral("/org/a11y/bus");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString enabledProperty = QStringLiteral("IsEnabled");
// The service may be started on demand.
constexpr int callTimeoutMs = 5000;

} // namespace

AtspiAccessibilityTrust::Session AtspiAccessibilityTrust::currentSession() {
    Session session;
    session.wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland" ||
                      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    session.display = qEnvironmentVariable("DISPLAY");
    return session;
}

AtspiAccessibilityTrust::AtspiAccessibilityTrust(Session session, QDBusConnection bus, QObject* parent)
    : AccessibilityTrust(parent)
    , session_(std::move(session))
    , x11_(session_.wayland ? X11Capabilities() : X11Capabilities::probe(session_.display))
    , bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        answered_ = true;
        return;
    }
    // Naming the service makes the bus deliver only what its current owner sends.
    bus_.connect(service, path, properties, "PropertiesChanged", this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    auto* watcher = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &AtspiAccessibilityTrust::serviceOwnerChanged);
    readSwitch();
}

void AtspiAccessibilityTrust::readSwitch() {
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, properties, "Get");
    get << statusInterface << enabledProperty;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get, callTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        Switch read = Switch::missing;
        if (!reply.isError()) {
            const QVariant value = reply.value().variant();
            if (value.typeId() == QMetaType::Bool) read = value.toBool() ? Switch::on : Switch::off;
        }
        answered_ = true;
        setSwitch(read);
        if (read == Switch::off && turnOnWhenRead_) turnSwitchOn();
    });
}

void AtspiAccessibilityTrust::turnSwitchOn() {
    turnOnWhenRead_ = false;
    QDBusMessage set = QDBusMessage::createMethodCall(service, path, properties, "Set");
    set << statusInterface << enabledProperty << QVariant::fromValue(QDBusVariant(true));
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(set, callTimeoutMs), this);
    // The service announces the change itself; reading back covers one that does not.
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        readSwitch();
    });
}

void AtspiAccessibilityTrust::propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                                const QStringList& invalidated) {
    if (interfaceName != statusInterface) return;
    if (changed.contains(enabledProperty)) {
        const QVariant value = changed.value(enabledProperty);
        setSwitch(value.typeId() == QMetaType::Bool && value.toBool() ? Switch::on : Switch::off);
    } else if (invalidated.contains(enabledProperty)) {
        readSwitch();
    }
}

void AtspiAccessibilityTrust::serviceOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    if (newOwner.isEmpty())
        setSwitch(Switch::missing);
    else
        readSwitch();
}

void AtspiAccessibilityTrust::setSwitch(Switch now) {
    if (now == switch_) return;
    switch_ = now;
    emit trustChanged();
}

bool AtspiAccessibilityTrust::isTrusted() const {
    return sessionCanWork() && switch_ == Switch::on;
}

bool AtspiAccessibilityTrust::requestTrust() {
    if (!sessionCanWork() || !bus_.isConnected()) return false;
    if (switch_ == Switch::off)
        turnSwitchOn();
    else if (switch_ == Switch::missing)
        turnOnWhenRead_ = true; // not read yet, or the service is starting
    return isTrusted();
}

QString AtspiAccessibilityTrust::missingReason() const {
    if (session_.wayland)
        return QStringLiteral(
            "This is a Wayland session. The dictation key and text insertion need an X11 session: "
            "choose an X11 (Xorg) session when you log in. Everything else works here.");
    if (!x11_.reachable)
        return QStringLiteral(
            "No X11 display can be reached. The dictation key and text insertion need an X11 "
            "session.");
    if (!x11_.xinput21)
        return QStringLiteral("The X server lacks XInput 2.1, which the dictation key needs.");
    if (!x11_.xtest)
        return QStringLiteral("The X server lacks the XTEST extension, which text insertion needs.");
    switch (switch_) {
    case Switch::on:
        return {};
    case Switch::off:
        return QStringLiteral(
            "Turn on the desktop's accessibility support (assistive technologies) so Wordlark "
            "can reach text fields. Applications that were already open need a restart "
            "before Wordlark can type into them.");
    case Switch::missing:
        break;
    }
    return QStringLiteral(
        "The desktop's accessibility service is not running. Install at-spi2-core, then log "
        "out and in again.");
}

} // namespace lark
