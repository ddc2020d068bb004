#pragma once

#include "app/platform/TrayHost.h"

namespace lark {

// The X11 system tray (the owner of the _NET_SYSTEM_TRAY_Sn selection), asked on Qt's own connection:
// two short questions to the X server, answered without waiting on the tray. Outside X11 there is no
// tray of this kind and nothing is ever held.
class X11TrayHost final : public TrayHost {
public:
    bool isRunning() override;
    bool holdsIcon() override;
};

} // namespace lark
