#pragma once

namespace lark {

// The desktop's system tray, as the tray icon needs to know it: whether one runs, and whether it shows
// this process's icon.
class TrayHost {
public:
    virtual ~TrayHost() = default;

    virtual bool isRunning() = 0;
    // The icon is embedded in the tray and on screen there.
    virtual bool holdsIcon() = 0;
};

} // namespace lark
