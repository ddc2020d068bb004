#include "platform/linux/atspi/AtspiAccessibilityTrust.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace lark {

namespace {

const QString service = QStringLiteral("org.a11y.Bus");
const QString path = QStringLiteral("/org/a11y/bus");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString enabledProperty = QStringLiteral("IsEnabled");
// The service may be started on demand; never hold the main thread longer than this.
constexpr int callTimeoutMs = 2000;

} // namespace

AtspiAccessibilityTrust::Session AtspiAccessibilityTrust::currentSession() {
    Session session;
    session.wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland" ||
                      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    session.display = qEnvironmentVariable("DISPLAY");
    return session;
}

AtspiAccessibilityTrust::AtspiAccessibilityTrust(Session session, QDBusConnection bus)
    : session_(std::move(session))
    , x11_(session_.wayland ? X11Capabilities() : X11Capabilities::probe(session_.display))
    , bus_(std::move(bus)) {}

AtspiAccessibilityTrust::Switch AtspiAccessibilityTrust::accessibilitySwitch() const {
    if (!bus_.isConnected()) return Switch::missing;
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, properties, "Get");
    get << statusInterface << enabledProperty;
    const QDBusMessage reply = bus_.call(get, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return Switch::missing;
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool) return Switch::missing;
    return value.toBool() ? Switch::on : Switch::off;
}

bool AtspiAccessibilityTrust::isTrusted() const {
    return !session_.wayland && x11_.sufficient() && accessibilitySwitch() == Switch::on;
}

bool AtspiAccessibilityTrust::requestTrust() {
    if (session_.wayland || !x11_.sufficient()) return false;
    if (accessibilitySwitch() == Switch::off) {
        QDBusMessage set = QDBusMessage::createMethodCall(service, path, properties, "Set");
        set << statusInterface << enabledProperty << QVariant::fromValue(QDBusVariant(true));
        bus_.call(set, QDBus::Block, callTimeoutMs);
    }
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
    switch (accessibilitySwitch()) {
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
