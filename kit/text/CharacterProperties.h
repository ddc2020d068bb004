#pragma once

#include <QStringView>

// Character classes judged by Unicode properties. The QStringView overloads take one user-perceived
// character (or any text) and judge it by its first code point, which is how the text rules, the
// delete-only guard and the auto-learn diff classify characters.
namespace lark::text {

// The code point at a UTF-16 position (a lone surrogate stands for itself), and its UTF-16 length.
char32_t codePointAt(QStringView text, qsizetype position);
// The code point that ends just before `position`.
char32_t codePointBefore(QStringView text, qsizetype position);
inline qsizetype utf16Length(char32_t codePoint) {
    return codePoint > 0xFFFF ? 2 : 1;
}
// 0 for an empty text.
char32_t firstCodePoint(QStringView text);
char32_t lastCodePoint(QStringView text);

bool isLetter(char32_t codePoint);     // Alphabetic
bool isNumber(char32_t codePoint);     // any numeric type
bool isWhitespace(char32_t codePoint); // White_Space, line breaks included
bool isLineBreak(char32_t codePoint);  // U+000A to U+000D, U+0085, U+2028, U+2029
bool isSpace(char32_t codePoint);      // white space that is not a line break (space, tab, no-break space...)
bool isUppercase(char32_t codePoint);  // Uppercase
bool isLowercase(char32_t codePoint);  // Lowercase
bool isPunctuation(char32_t codePoint);        // general category P*
bool isSymbol(char32_t codePoint);             // general category S*
bool isOpeningPunctuation(char32_t codePoint); // general categories Ps and Pi: an opening bracket or quote

inline bool isLetter(QStringView character) {
    return isLetter(firstCodePoint(character));
}
inline bool isNumber(QStringView character) {
    return isNumber(firstCodePoint(character));
}
inline bool isWhitespace(QStringView character) {
    return isWhitespace(firstCodePoint(character));
}
inline bool isLineBreak(QStringView character) {
    return isLineBreak(firstCodePoint(character));
}
inline bool isSpace(QStringView character) {
    return isSpace(firstCodePoint(character));
}
inline bool isUppercase(QStringView character) {
    return isUppercase(firstCodePoint(character));
}
inline bool isLowercase(QStringView character) {
    return isLowercase(firstCodePoint(character));
}
inline bool isPunctuation(QStringView character) {
    return isPunctuation(firstCodePoint(character));
}
inline bool isSymbol(QStringView character) {
    return isSymbol(firstCodePoint(character));
}

} // namespace lark::text
