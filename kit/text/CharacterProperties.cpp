/*
 * Reads code points out of UTF-16 text and classifies them by ICU's Unicode properties. Positions
 * without a code point read as 0, which belongs to none of these classes, so the header's
 * overloads answer false for an empty text.
 */
#include "kit/text/CharacterProperties.h"

#include <unicode/uchar.h>

namespace lark::text {

// With an emoji stored as a surrogate pair at positions 1 and 2, position 1 gives the whole code
// point and position 2 only the low surrogate.
char32_t codePointAt(QStringView text, qsizetype position) {
    if (position < 0 || position >= text.size()) return 0;
    const QChar c = text[position];
    if (c.isHighSurrogate() && position + 1 < text.size() && text[position + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[position + 1]);
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype position) {
    // Unlike in codePointAt, the text's size is a valid position here and 0 is not.
    if (position <= 0 || position > text.size()) return 0;
    const QChar c = text[position - 1];
    if (c.isLowSurrogate() && position >= 2 && text[position - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[position - 2], c);
    return c.unicode();
}

char32_t firstCodePoint(QStringView text) {
    return codePointAt(text, 0);
}
char32_t lastCodePoint(QStringView text) {
    return codePointBefore(text, text.size());
}

bool isLetter(char32_t codePoint) {
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_ALPHABETIC);
}

// Wider than decimal digits: fractions, Roman numerals and ideographs such as "五" count too, and
// the last are also letters.
bool isNumber(char32_t codePoint) {
    return u_getIntPropertyValue(UChar32(codePoint), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWhitespace(char32_t codePoint) {
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_WHITE_SPACE);
}

bool isLineBreak(char32_t codePoint) {
    return (codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 ||
           codePoint == 0x2029;
}

bool isSpace(char32_t codePoint) {
    return isWhitespace(codePoint) && !isLineBreak(codePoint);
}

// A titlecase letter such as "ǅ" is neither uppercase nor lowercase.
bool isUppercase(char32_t codePoint) {
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_UPPERCASE);
}
bool isLowercase(char32_t codePoint) {
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_LOWERCASE);
}

bool isPunctuation(char32_t codePoint) {
    return u_ispunct(UChar32(codePoint));
}

// The mask turns the general category into one bit, so a single test covers all symbol categories:
// "$" and "+" match, "!" does not.
bool isSymbol(char32_t codePoint) {
    return (U_GET_GC_MASK(UChar32(codePoint)) & U_GC_S_MASK) != 0;
}

// The plain ASCII quote has no direction and does not match; "(" and "«" do.
bool isOpeningPunctuation(char32_t codePoint) {
    return (U_GET_GC_MASK(UChar32(codePoint)) & (U_GC_PS_MASK | U_GC_PI_MASK)) != 0;
}

} // namespace lark::text
