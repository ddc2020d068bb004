#pragma once

#include "kit/text/CaseMapping.h"
#include "kit/text/CharacterProperties.h"
#include "kit/text/Graphemes.h"
#include "kit/text/Trimming.h"

#include <QString>

// Small text questions shared by the cleaner's rules.
namespace lark::CleanerText {

inline bool endsWithSentenceMark(QStringView text) {
    return text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?') || text.endsWith(u'\u2026');
}

// Nothing before, or only up to the end of a sentence.
inline bool isSentenceStart(QStringView textBefore) {
    const QString trimmed = text::trimWhitespace(textBefore);
    return trimmed.isEmpty() || endsWithSentenceMark(trimmed);
}

// The first position at or after `from` whose code point is not white space (the size when none).
inline qsizetype firstNonWhitespace(QStringView text, qsizetype from) {
    qsizetype i = from;
    while (i < text.size() && text::isWhitespace(text::codePointAt(text, i)))
        i += text::utf16Length(text::codePointAt(text, i));
    return i;
}

// Upper-cases the character at `position` when it is lower case.
inline QString uppercasedAt(const QString& text, qsizetype position) {
    if (position >= text.size() || !text::isLowercase(text::codePointAt(text, position))) return text;
    return text.left(position) + text::uppercasedFirst(QStringView(text).sliced(position));
}

// The last whitespace-separated piece of the text, empty when there is none.
inline QString lastPiece(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && text::isWhitespace(text::codePointBefore(text, end)))
        end -= text::utf16Length(text::codePointBefore(text, end));
    qsizetype start = end;
    while (start > 0 && !text::isWhitespace(text::codePointBefore(text, start)))
        start -= text::utf16Length(text::codePointBefore(text, start));
    return text.sliced(start, end - start).toString();
}

// The text with every character that is not a letter or a straight apostrophe removed, lower-cased.
inline QString lettersAndApostrophes(QStringView text) {
    QString kept;
    for (const QString& c : text::graphemes(text))
        if (c == u"'" || text::isLetter(c)) kept += c;
    return text::lowercased(kept);
}

// The run of letters and straight apostrophes that starts at `position`.
inline QString letterRunAt(QStringView text, qsizetype position) {
    qsizetype end = position;
    while (end < text.size()) {
        const char32_t c = text::codePointAt(text, end);
        if (c != U'\'' && !text::isLetter(c)) break;
        end += text::utf16Length(c);
    }
    return text.sliced(position, end - position).toString();
}

} // namespace lark::CleanerText
