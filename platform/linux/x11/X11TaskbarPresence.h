#pragma once

#include "app/platform/TaskbarPresence.h"

#include <QObject>

class QWindow;

namespace lark {

// Keeps Wordlark's windows out of the taskbar while the setting is off, through the window state
// _NET_WM_STATE_SKIP_TASKBAR: set on each window as it is about to appear, and asked of the window
// manager for windows already on screen. Panels, menus, tool tips and the pill are left alone. Does
// nothing outside X11.
class X11TaskbarPresence final : public QObject, public TaskbarPresence {
    Q_OBJECT

public:
    explicit X11TaskbarPresence(QObject* parent = nullptr);
    ~X11TaskbarPresence() override;

    void setShownInTaskbar(bool shown) override;
    bool isShownInTaskbar() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(QWindow* window, bool onScreen);

    bool shown_ = true;
};

} // namespace lark
