#pragma once

#include <QObject>

namespace lark {

// What a window that floats above all others needs to know of the desktop: when another window may
// have been raised over it, when the user switched desktops, and whether a compositing manager blends
// translucent windows with what lies beneath them.
class DesktopStacking : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Answers from what the backend already knows; never waits on the display server.
    virtual bool isCompositing() const = 0;

signals:
    void activeWindowChanged();
    void currentDesktopChanged();
    void compositingChanged();
};

} // namespace lark
