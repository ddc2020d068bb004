/*
 * Trims both ends by whole code points, so a surrogate pair is tested and removed as one; the two
 * fixed trims differ only in the predicate they pass.
 */
#include "kit/text/Trimming.h"

#include "kit/text/CharacterProperties.h"

namespace lark::text {

QString trimCodePoints(QStringView text, bool (*trims)(char32_t)) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && trims(codePointAt(text, start)))
        start += utf16Length(codePointAt(text, start));
    // Stopping at start leaves an empty range when each code point was trimmed.
    while (end > start && trims(codePointBefore(text, end)))
        end -= utf16Length(codePointBefore(text, end));
    return text.sliced(start, end - start).toString();
}

QString trimWhitespace(QStringView text) {
    return trimCodePoints(text, &isWhitespace);
}
QString trimSpaces(QStringView text) {
    return trimCodePoints(text, &isSpace);
}

} // namespace lark::text
