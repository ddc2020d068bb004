#pragma once

#include <QPixmap>

namespace lark {

// The application's picture at `size` × `size` pixels: the application's window icon when one is
// set, else a drawn one (a waveform on a rounded square).
QPixmap appIcon(int size);

// Gives every window of the process Wordlark's picture (what title bars and task switchers show), at
// the sizes window managers ask for. Call it once the application object exists.
void setAppWindowIcon();

} // namespace lark
