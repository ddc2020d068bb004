/*
 * Passes tones between processes through two independent keys in the group's defaults: one mirrors
 * the current tone, the other holds a pending request until it is taken or cleared.
 */
#include "kit/handoff/ToneRelay.h"

namespace lark {

ToneRelay::ToneRelay(AppGroup& group)
    : group_(group) {}

void ToneRelay::mirror(Tone tone) {
    if (const auto defaults = group_.defaults()) defaults->setString(mirrorKey, rawValue(tone));
}

std::optional<Tone> ToneRelay::mirrored() const {
    const auto defaults = group_.defaults();
    if (!defaults) return std::nullopt;
    const std::optional<QString> stored = defaults->string(mirrorKey);
    return stored ? fromRawValue<Tone>(*stored) : std::nullopt;
}

void ToneRelay::request(Tone tone) {
    if (const auto defaults = group_.defaults()) {
        defaults->setString(requestKey, rawValue(tone));
        // Mirrored right away, so mirrored() already answers the new tone before the other side
        // takes the request.
        defaults->setString(mirrorKey, rawValue(tone));
    }
}

std::optional<Tone> ToneRelay::takeRequest() {
    const auto defaults = group_.defaults();
    if (!defaults) return std::nullopt;
    const std::optional<QString> stored = defaults->string(requestKey);
    const std::optional<Tone> tone = stored ? fromRawValue<Tone>(*stored) : std::nullopt;
    // Removed only after it decoded to a tone, so one request is handed out once to a caller that
    // polls repeatedly.
    if (tone) defaults->remove(requestKey);
    return tone;
}

void ToneRelay::clearRequest() {
    if (const auto defaults = group_.defaults()) defaults->remove(requestKey);
}

} // namespace lark
