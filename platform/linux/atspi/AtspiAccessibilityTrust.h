#pragma once

#include "app/platform/AccessibilityTrust.h"
#include "platform/linux/x11/X11Capabilities.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace lark {

// Trusted means what the dictation key and insertion need: an X11 session whose server has XInput
// 2.1 and XTEST, and the desktop's accessibility support turned on (org.a11y.Status IsEnabled, which
// makes applications publish their text fields over AT-SPI). The X server is asked once; the
// accessibility switch is read without waiting and then followed through its PropertiesChanged
// signal, since the user can flip it in the desktop's settings. Until its first answer the switch
// counts as missing.
class AtspiAccessibilityTrust final : public AccessibilityTrust {
    Q_OBJECT
public:
    struct Session {
        bool wayland = false;
        QString display; // the X11 display; empty when there is none
    };
    // From XDG_SESSION_TYPE, WAYLAND_DISPLAY and DISPLAY. Under Wayland, X11 programs see only other
    // X11 programs' keys and windows, so an X display there does not help.
    static Session currentSession();

    explicit AtspiAccessibilityTrust(Session session = currentSession(),
                                     QDBusConnection bus = QDBusConnection::sessionBus(),
                                     QObject* parent = nullptr);

    bool isTrusted() const override;
    // Turns the accessibility switch on when the session can use it: at once when it is known to be
    // off, else as soon as it is read as off.
    bool requestTrust() override;
    QString missingReason() const override;

    // The switch has been read (or found missing) at least once.
    bool hasAnswered() const { return answered_; }

private slots:
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                           const QStringList& invalidated);
    void serviceOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    enum class Switch { on, off, missing };

    bool sessionCanWork() const { return !session_.wayland && x11_.sufficient(); }
    void readSwitch();
    void turnSwitchOn();
    void setSwitch(Switch now);

    Session session_;
    X11Capabilities x11_;
    QDBusConnection bus_;
    Switch switch_ = Switch::missing;
    bool answered_ = false;
    bool turnOnWhenRead_ = false;
};

} // namespace lark
