#pragma once

#include "app/platform/Keyboard.h"

#include <memory>

typedef struct _XDisplay Display;

namespace lark {

// Synthetic keys through the X server's XTest extension, sent to whichever window has the input focus.
// Holds its own connection to the display.
class XTestKeyboard final : public Keyboard {
public:
    // `display` names the X display; empty means $DISPLAY.
    explicit XTestKeyboard(const QString& display = {});
    ~XTestKeyboard() override;

    // Why no keys can be sent (no X display, no XTest); nothing when they can.
    std::optional<QString> problem() const { return problem_; }

    void releaseHeldModifiers() override;
    std::optional<QString> sendPaste(PasteChord chord) override;

private:
    struct DisplayCloser {
        void operator()(Display* display) const;
    };

    std::unique_ptr<Display, DisplayCloser> display_;
    std::optional<QString> problem_;
};

} // namespace lark
