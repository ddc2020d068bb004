#pragma once

#include <QPixmap>

namespace lark {

// The application's picture at `size` × `size` pixels: the application's window icon when one is
// set, else a drawn one (a waveform on a rounded square).
QPixmap appIcon(int size);

} // namespace lark
