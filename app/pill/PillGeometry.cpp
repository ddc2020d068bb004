/*
 * Computes where the pill and its card go, with no access to windows or to the application. The
 * state selects a content, the content a fixed size, and the pointer a screen; the pill is then
 * centred on that screen and the card placed from the pill's rectangle.
 */
#include "app/pill/PillGeometry.h"

#include <algorithm>

namespace lark::PillGeometry {

PillContent content(DictationState dictation, bool statusShown, bool hovered) {
    if (statusShown) return PillContent::status;
    switch (dictation.kind) {
    case DictationState::Kind::idle:
        return hovered ? PillContent::idleHovered : PillContent::idle;
    case DictationState::Kind::transcribing:
        return PillContent::transcribing;
    case DictationState::Kind::recording:
        return PillContent::recording;
    }
    // Reached for a kind without a case above, which then looks idle.
    return PillContent::idle;
}

QSize pillSize(PillContent content) {
    switch (content) {
    case PillContent::status:
        return {340, 40};
    case PillContent::idleHovered:
        return {96, 20};
    case PillContent::idle:
        return {64, 12};
    case PillContent::transcribing:
        return {150, 32};
    case PillContent::recording:
        return {200, 40};
    }
    return {64, 12};
}

bool cardWanted(DictationState dictation, bool statusShown, bool expanded) {
    return expanded && dictation == DictationState::idle() && !statusShown;
}

std::optional<int> screenForPointer(const QList<Screen>& screens, QPoint pointer, int primaryScreen) {
    // Tests the whole frame, so a pointer over a panel still counts. With mirrored screens the
    // first match wins.
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i].frame.contains(pointer)) return i;
    if (primaryScreen >= 0 && primaryScreen < screens.size()) return primaryScreen;
    if (!screens.isEmpty()) return 0;
    return std::nullopt;
}

// Now 6 + 40 + 8 = 54. A new PillContent must be added to this list to be counted.
int topBand() {
    int tallest = 0;
    for (PillContent content : {PillContent::status, PillContent::idle, PillContent::idleHovered,
                                PillContent::transcribing, PillContent::recording})
        tallest = std::max(tallest, pillSize(content).height());
    return topInset + tallest + cardGap;
}

QRect pillFrame(QSize size, const QRect& available, PillPosition position) {
    // On an available area at (0, 32) of 1920 by 1048, the 64 by 12 idle pill gets x = 928, and y
    // = 38 at the top or 1052 at the bottom.
    const int x = available.x() + (available.width() - size.width()) / 2;
    const int y = position == PillPosition::top
                      ? available.y() + topInset
                      : available.y() + available.height() - bottomInset - size.height();
    return {QPoint(x, y), size};
}

QRect cardFrame(const QRect& pill, const QRect& available, PillPosition position) {
    // Not QRect::right(), which is one pixel less than x plus width.
    const int availableRight = available.x() + available.width();
    int x = pill.x() + pill.width() + cardGap;
    // On a 600-pixel-wide area at x = 0 the idle pill ends at 332 and the card would start at 340;
    // its end at 600 passes 592, so it moves to 332.
    if (x + cardWidth > availableRight - cardGap) x = availableRight - cardWidth - cardGap;
    const int y = position == PillPosition::top ? pill.y() : pill.y() + pill.height() - cardHeight;
    return {x, y, cardWidth, cardHeight};
}

Layout layout(const Scene& scene) {
    Layout result;
    result.cardWanted = cardWanted(scene.dictation, scene.statusShown, scene.expanded);
    const std::optional<int> screen = screenForPointer(scene.screens, scene.pointer, scene.primaryScreen);
    // cardWanted is already set here, so a caller can tell a card without a place from an unwanted
    // one.
    if (!screen) return result;
    const QRect& available = scene.screens[*screen].available;
    const QSize size = pillSize(content(scene.dictation, scene.statusShown, scene.hovered));
    result.pill = pillFrame(size, available, scene.position);
    // The card goes on the screen the pill now stands on.
    if (result.cardWanted) result.card = cardFrame(*result.pill, available, scene.position);
    return result;
}

} // namespace lark::PillGeometry
