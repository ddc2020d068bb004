/*
 * Maps each tone to its fixed label and blurb; the switches have no default branch, so a value
 * outside the enumeration falls through to a null QString instead of borrowing another tone's
 * text.
 */
#include "kit/cleanup/Tone.h"

namespace lark {

QString displayName(Tone tone) {
    switch (tone) {
    case Tone::formal:
        return QStringLiteral("Formal");
    case Tone::casual:
        return QStringLiteral("Casual");
    case Tone::illiterate:
        return QStringLiteral("Illiterate");
    }
    return {};
}

QString summary(Tone tone) {
    switch (tone) {
    case Tone::formal:
        return QStringLiteral("Caps where needed, proper punctuation");
    case Tone::casual:
        return QStringLiteral("Caps where appropriate, less punctuation");
    case Tone::illiterate:
        return QStringLiteral("no cap's no punctuation worse grammar then ever");
    }
    return {};
}

} // namespace lark
