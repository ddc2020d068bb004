/*
 * Converts text to ICU strings, applies ICU's case mapping or folding and converts back; a result
 * can be longer or shorter than its input.
 */
#include "kit/text/CaseMapping.h"

#include "kit/text/Graphemes.h"
#include "kit/text/Normalization.h"
#include "kit/text/UnicodeStrings.h"

#include <unicode/locid.h>
#include <unicode/stringoptions.h>

namespace lark::text {

QString lowercased(QStringView text) {
    icu::UnicodeString mapped = toUnicode(text);
    mapped.toLower(icu::Locale::getRoot());
    return fromUnicode(mapped);
}

QString uppercased(QStringView text) {
    icu::UnicodeString mapped = toUnicode(text);
    mapped.toUpper(icu::Locale::getRoot());
    return fromUnicode(mapped);
}

QString uppercasedFirst(QStringView text) {
    const QStringView first = firstGrapheme(text);
    // The rest is cut by the original character's length, not the mapped one's: "ßa" gives "SSa".
    return uppercased(first) + text.sliced(first.size()).toString();
}

QString caseFolded(QStringView text) {
    icu::UnicodeString folded = toUnicode(text);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    return fromUnicode(folded);
}

// Composing comes first so that both spellings of an accented letter reach the folding as the same
// code points.
QString searchFolded(QStringView text) {
    return caseFolded(nfc(text));
}

} // namespace lark::text
