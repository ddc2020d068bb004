#pragma once

#include "app/controller/DictationState.h"
#include "app/controller/PillPosition.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace lark {

// What the pill shows, first match wins: a status line over any state, then the dictation state.
enum class PillContent { status, idle, idleHovered, transcribing, recording };

// The sizes and places of the pill and its card, from the state and the screens alone. Screen
// coordinates with y pointing down; every rectangle is in logical pixels.
namespace PillGeometry {

inline constexpr int cardWidth = 260;
inline constexpr int cardHeight = 150;
// The card's gap to the pill and its least distance to the right edge of the screen.
inline constexpr int cardGap = 8;
inline constexpr int topInset = 6;
inline constexpr int bottomInset = 16;

struct Screen {
    QRect frame;     // the whole screen
    QRect available; // without panels and docks
};

struct Scene {
    DictationState dictation;
    bool statusShown = false;
    bool hovered = false;
    bool expanded = false;
    PillPosition position = PillPosition::top;
    QList<Screen> screens;
    int primaryScreen = 0;
    QPoint pointer;
};

struct Layout {
    // Where the pill goes; nothing leaves it where it is (no screen).
    std::optional<QRect> pill;
    // Whether the card is wanted at all; a wanted card without a place stays as it is.
    bool cardWanted = false;
    std::optional<QRect> card;
};

PillContent content(DictationState dictation, bool statusShown, bool hovered);
QSize pillSize(PillContent content);
// The card stands beside the idle pill while the user has opened it and no status line shows.
bool cardWanted(DictationState dictation, bool statusShown, bool expanded);

// The screen under the pointer, else the primary screen, else the first; nothing without screens.
std::optional<int> screenForPointer(const QList<Screen>& screens, QPoint pointer, int primaryScreen);
// The height of the strip at the top of the available area that the pill may take there, whatever it
// shows: our other windows open below it, so that it never covers their title bars.
int topBand();
// Centred at the top or the bottom of the available area.
QRect pillFrame(QSize size, const QRect& available, PillPosition position);
// To the right of the pill, pushed left to stay inside the available area's right edge; its top edge
// meets the pill's top edge at the top of the screen, its bottom edge the pill's at the bottom.
QRect cardFrame(const QRect& pill, const QRect& available, PillPosition position);

Layout layout(const Scene& scene);

} // namespace PillGeometry

} // namespace lark
