/*
 * Answers paste requests in memory: a set failure is returned before anything is recorded,
 * otherwise the chord is logged and onPaste runs before sendPaste() returns.
 */
#pragma once

#include "app/platform/Keyboard.h"

#include <QList>

#include <functional>

namespace lark::test {

// Records the keys sent; `onPaste` plays the focused application's part.
class FakeKeyboard final : public Keyboard {
public:
    void releaseHeldModifiers() override { ++modifierReleases; }
    std::optional<QString> sendPaste(PasteChord chord) override {
        if (failure) return failure;
        pastes.append(chord);
        // Runs after the append, so the callback already finds this chord in pastes.
        if (onPaste) onPaste(chord);
        return std::nullopt;
    }

    QList<PasteChord> pastes;
    int modifierReleases = 0;
    std::optional<QString> failure;
    std::function<void(PasteChord)> onPaste;
};

} // namespace lark::test
