#pragma once

#include "kit/cleanup/Tone.h"
#include "kit/handoff/AppGroup.h"

#include <QString>

#include <optional>

namespace lark {

// The current tone mirrored into the app group, and another process's request to change it.
// Without an app group every write is skipped and every read answers nothing.
class ToneRelay {
public:
    static inline const QString mirrorKey = QStringLiteral("lark.tone.mirror");
    static inline const QString requestKey = QStringLiteral("lark.tone.request");

    explicit ToneRelay(AppGroup& group = AppGroup::shared());

    void mirror(Tone tone);
    std::optional<Tone> mirrored() const;
    // Asks the other side to switch, and mirrors the tone at once.
    void request(Tone tone);
    // The requested tone, removed as it is taken; a stored text that is no tone stays in place.
    std::optional<Tone> takeRequest();
    void clearRequest();

private:
    AppGroup& group_;
};

} // namespace lark
