#pragma once

namespace lark {

// Whether Wordlark's windows appear in the desktop's taskbar (the "Show in taskbar" setting). Without
// it Wordlark is present only through its tray icon.
class TaskbarPresence {
public:
    virtual ~TaskbarPresence() = default;
    virtual void setShownInTaskbar(bool shown) = 0;
};

} // namespace lark
