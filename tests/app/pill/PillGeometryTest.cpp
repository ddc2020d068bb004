/*
 * Checks where the pill and its card are placed, from plain data and without a window. A Scene
 * holds the dictation state, the flags, the position, the screens, the primary's index and the
 * pointer; layout() turns it into a Layout with an optional pill rectangle, an optional card
 * rectangle and whether a card is wanted. The big table covers the rectangles, a second one the
 * choice of screen through screenForPointer(), and the last test the case of an empty screen list.
 * The tests share only the constants below.
 */
#include "app/pill/PillGeometry.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

using PillGeometry::Screen;

// A wide screen with a top panel, and a narrow portrait one to its right, lower down, with a bottom
// panel; the first is the primary screen.
const Screen wide{QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)};
// The available area ends at x 2520 and y 960, the edges that the narrow rows are measured from.
const Screen narrow{QRect(1920, 200, 600, 800), QRect(1920, 200, 600, 760)};
const QPoint onWide(100, 100), onNarrow(2000, 500);

const DictationState idle = DictationState::idle();
// The argument tells hands-free from held; both are expected to give the same 200 by 40 pill.
const DictationState held = DictationState::recording(false);
const DictationState handsFree = DictationState::recording(true);
const DictationState transcribing = DictationState::transcribing();
constexpr PillPosition top = PillPosition::top, bottom = PillPosition::bottom;

// The pill is centred across the available area: on the wide screen a 340 wide pill starts at 960
// - 170 = 790, on the narrow one at 2220 - 170 = 2050. At the bottom its lower edge is fixed and
// not its top, so 1064 - 40 = 1024 for a status but 1064 - 12 = 1052 for idle.
TEST(PillGeometryTest, EveryStateAtBothPositionsOnTwoScreens) {
    struct Case {
        const char* name;
        DictationState dictation;
        // A status outranks the dictation state: the pill is 340 by 40 even while recording, and
        // an opened card is not laid out.
        bool status;
        // Hovering changes the size only in idle, from 64 by 12 to 96 by 20; a hovered recording
        // stays 200 by 40.
        bool hovered;
        bool expanded;
        PillPosition position;
        QPoint pointer;
        QRect pill;
        // The card stands 8 right of the pill, 928 + 64 + 8 = 1000. It shares the pill's top edge
        // at the top and its lower edge at the bottom, 914 + 150 = 1064. On the narrow screen the
        // hovered pill would put it at 2276, so it is held at 2520 - 8 - 260 = 2252.
        std::optional<QRect> card;
    };
    const std::optional<QRect> none;
    // clang-format off
    // name, dictation, status shown, hovered, card opened, position, pointer, pill, card
    const Case cases[] = {
        // The wide screen: 6 below the top of the available area, 16 above its bottom.
        {"status, top",                  idle,         true,  false, true,  top,    onWide,   {790, 38, 340, 40},    none},
        {"status while recording, top",  held,         true,  false, false, top,    onWide,   {790, 38, 340, 40},    none},
        {"idle, top",                    idle,         false, false, false, top,    onWide,   {928, 38, 64, 12},     none},
        {"idle open, top",               idle,         false, false, true,  top,    onWide,   {928, 38, 64, 12},     QRect(1000, 38, 260, 150)},
        {"hovered, top",                 idle,         false, true,  false, top,    onWide,   {912, 38, 96, 20},     none},
        {"transcribing, top",            transcribing, false, false, true,  top,    onWide,   {885, 38, 150, 32},    none},
        {"held recording, top",          held,         false, true,  true,  top,    onWide,   {860, 38, 200, 40},    none},
        {"hands-free recording, top",    handsFree,    false, false, false, top,    onWide,   {860, 38, 200, 40},    none},
        {"status, bottom",               transcribing, true,  false, false, bottom, onWide,   {790, 1024, 340, 40},  none},
        {"idle, bottom",                 idle,         false, false, false, bottom, onWide,   {928, 1052, 64, 12},   none},
        {"hovered open, bottom",         idle,         false, true,  true,  bottom, onWide,   {912, 1044, 96, 20},   QRect(1016, 914, 260, 150)},
        {"transcribing, bottom",         transcribing, false, false, false, bottom, onWide,   {885, 1032, 150, 32},  none},
        {"held recording, bottom",       held,         false, false, false, bottom, onWide,   {860, 1024, 200, 40},  none},
        {"hands-free recording, bottom", handsFree,    false, false, true,  bottom, onWide,   {860, 1024, 200, 40},  none},
        // The narrow screen: the card is pushed left to stay 8 inside the right edge, over the pill.
        {"status, narrow top",           idle,         true,  true,  true,  top,    onNarrow, {2050, 206, 340, 40},  none},
        {"idle, narrow top",             idle,         false, false, false, top,    onNarrow, {2188, 206, 64, 12},   none},
        {"hovered open, narrow top",     idle,         false, true,  true,  top,    onNarrow, {2172, 206, 96, 20},   QRect(2252, 206, 260, 150)},
        {"transcribing, narrow top",     transcribing, false, false, false, top,    onNarrow, {2145, 206, 150, 32},  none},
        {"held recording, narrow top",   held,         false, false, false, top,    onNarrow, {2120, 206, 200, 40},  none},
        {"hands-free, narrow top",       handsFree,    false, false, false, top,    onNarrow, {2120, 206, 200, 40},  none},
        {"status, narrow bottom",        held,         true,  false, false, bottom, onNarrow, {2050, 904, 340, 40},  none},
        {"idle open, narrow bottom",     idle,         false, false, true,  bottom, onNarrow, {2188, 932, 64, 12},   QRect(2252, 794, 260, 150)},
        {"hovered, narrow bottom",       idle,         false, true,  false, bottom, onNarrow, {2172, 924, 96, 20},   none},
        {"transcribing, narrow bottom",  transcribing, false, true,  false, bottom, onNarrow, {2145, 912, 150, 32},  none},
        {"held recording, narrow bottom", held,        false, false, false, bottom, onNarrow, {2120, 904, 200, 40},  none},
        {"hands-free, narrow bottom",    handsFree,    false, false, true,  bottom, onNarrow, {2120, 904, 200, 40},  none},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The primary is the wide screen in every row, so the narrow rows pass only if the pointer
        // picks the screen.
        const PillGeometry::Scene scene{c.dictation, c.status,       c.hovered, c.expanded,
                                        c.position,  {wide, narrow}, 0,         c.pointer};
        const PillGeometry::Layout layout = PillGeometry::layout(scene);
        EXPECT_EQ(layout.pill, c.pill) << c.name;
        // With screens present, a wanted card also has a rectangle; the two part only when there
        // is no screen.
        EXPECT_EQ(layout.cardWanted, c.card.has_value()) << c.name;
        EXPECT_EQ(layout.card, c.card) << c.name;
    }
}

// The pointer is matched against the whole screen and not the available area: (10, 5) lies on the
// panel above y 32 and still counts as the first. (2000, 100) is right of the wide screen and
// above the narrow one, so the primary decides.
TEST(PillGeometryTest, TheScreenUnderThePointerElseThePrimaryElseTheFirst) {
    struct Case {
        const char* name;
        QList<Screen> screens;
        int primary;
        QPoint pointer;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"pointer on the first", {wide, narrow}, 1, onWide, 0},
        {"pointer on the second", {wide, narrow}, 0, onNarrow, 1},
        {"pointer on the panel of the first", {wide, narrow}, 1, QPoint(10, 5), 0},
        {"pointer between screens goes to the primary", {wide, narrow}, 1, QPoint(2000, 100), 1},
        {"no primary: the first", {wide, narrow}, -1, QPoint(-50, -50), 0},
        {"no screens", {}, 0, onWide, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PillGeometry::screenForPointer(c.screens, c.pointer, c.primary), c.expected) << c.name;
}

// The scene is idle, opened and without a status, so the card is still wanted although it has no
// rectangle. A caller must therefore read cardWanted, and not take an empty card for a closed one.
TEST(PillGeometryTest, WithoutScreensNothingMovesAndTheCardStaysAsItIs) {
    const PillGeometry::Layout layout = PillGeometry::layout({idle, false, false, true, top, {}, 0, onWide});
    EXPECT_EQ(layout.pill, std::nullopt);
    EXPECT_TRUE(layout.cardWanted);
    EXPECT_EQ(layout.card, std::nullopt);
}

} // namespace
} // namespace lark
