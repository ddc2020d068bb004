#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

namespace lark::test {

// What a window tells the window manager about its size (WM_NORMAL_HINTS), and its size now.
struct X11WindowSize {
    std::optional<QSize> minimum; // when the hints give one
    std::optional<QSize> maximum;
    QSize current;
};

// Reads the hints of `window` on `display`; nothing when the window does not exist or has no hints.
std::optional<X11WindowSize> x11WindowSize(const QByteArray& display, unsigned long window);

} // namespace lark::test
