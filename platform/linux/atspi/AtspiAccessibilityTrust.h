#pragma once

#include "app/platform/AccessibilityTrust.h"
#include "platform/linux/x11/X11Capabilities.h"

#include <QDBusConnection>
#include <QString>

namespace lark {

// Trusted means what the dictation key and insertion need: an X11 session whose server has XInput
// 2.1 and XTEST, and the desktop's accessibility support turned on (org.a11y.Status IsEnabled, which
// makes applications publish their text fields over AT-SPI). The X server is asked once; the
// accessibility switch on every question, since the user can flip it in the desktop's settings.
class AtspiAccessibilityTrust final : public AccessibilityTrust {
public:
    struct Session {
        bool wayland = false;
        QString display; // the X11 display; empty when there is none
    };
    // From XDG_SESSION_TYPE, WAYLAND_DISPLAY and DISPLAY. Under Wayland, X11 programs see only other
    // X11 programs' keys and windows, so an X display there does not help.
    static Session currentSession();

    explicit AtspiAccessibilityTrust(Session session = currentSession(),
                                     QDBusConnection bus = QDBusConnection::sessionBus());

    bool isTrusted() const override;
    // Turns the accessibility switch on when the session can use it.
    bool requestTrust() override;
    QString missingReason() const override;

private:
    enum class Switch { on, off, missing };
    Switch accessibilitySwitch() const;

    Session session_;
    X11Capabilities x11_;
    QDBusConnection bus_;
};

} // namespace lark
