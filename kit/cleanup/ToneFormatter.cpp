/*
 * Rewrites a text in one of three tones. apply() trims it and picks the route: formal and casual
 * touch only its two ends, while the illiterate tone runs flatten() and then misspell(). That
 * order matters, because misspell() splits at spaces and looks words up in tables that hold
 * lower-case forms with straight apostrophes, which is what flatten() produces.
 */
#include "kit/cleanup/ToneFormatter.h"

#include "kit/text/CaseMapping.h"
#include "kit/text/CharacterProperties.h"
#include "kit/text/Graphemes.h"
#include "kit/text/Trimming.h"

#include <QStringList>

#include <string_view>

namespace lark::ToneFormatter {

const QSet<QString>& modalVerbs() {
    static const QSet<QString> words{"should", "could", "would", "must"};
    return words;
}

// Some pairs go one way only: "too" becomes "to", but "to" stays. A swapped word is not looked up
// again, so "your" does not turn back.
const QHash<QString, QString>& homophones() {
    static const QHash<QString, QString> swaps{
        {"you're", "your"},     {"your", "you're"},    {"they're", "their"},  {"their", "there"},
        {"there", "their"},     {"there's", "theirs"}, {"theirs", "there's"}, {"it's", "its"},
        {"its", "it's"},        {"who's", "whose"},    {"whose", "who's"},    {"we're", "were"},
        {"too", "to"},          {"than", "then"},      {"then", "than"},      {"lose", "loose"},
        {"loose", "lose"},      {"write", "right"},    {"right", "write"},    {"know", "no"},
        {"whether", "weather"},
    };
    return swaps;
}

namespace {

// Compared with the last two characters of a word, so "class", "this" and "focus" keep their
// ending in misspell().
const QSet<QString>& pluralExceptionEndings() {
    static const QSet<QString> endings{"ss", "is", "us"};
    return endings;
}

const QSet<QString>& pluralExceptionWords() {
    static const QSet<QString> words{"does", "goes", "says", "whereas", "alas", "atlas", "bias"};
    return words;
}

bool isApostrophe(QStringView character) {
    return character == u"'" || character == u"\u2019";
}

} // namespace

QString apply(const QString& text, Tone to) {
    const QString trimmed = text::trimWhitespace(text);
    if (trimmed.isEmpty()) return trimmed;
    switch (to) {
    case Tone::formal: {
        QString result = capitalizeFirst(trimEllipsis(trimmed));
        static constexpr std::u32string_view closers = U".!?\"')]";
        const char32_t last = text::lastCodePoint(result);
        // Zero stands for no character, as when "..." was trimmed to nothing; no full stop is
        // added then.
        if (last != 0 && closers.find(last) == std::u32string_view::npos) result += QLatin1Char('.');
        return result;
    }
    case Tone::casual: {
        QString result = trimEllipsis(trimmed);
        // Only a single final full stop goes: "See you." becomes "See you", while "?" and "!"
        // stay.
        if (result.endsWith(QLatin1Char('.')) && !result.endsWith(QLatin1String(".."))) result.chop(1);
        return result;
    }
    case Tone::illiterate:
        return misspell(flatten(trimmed));
    }
    return trimmed;
}

// Ellipsis characters go first, then a run of two or more dots as a whole, so "wait...…" becomes
// "wait". A single full stop is kept for the caller to judge.
QString trimEllipsis(const QString& text) {
    QString result = text;
    while (result.endsWith(QChar(0x2026)))
        result.chop(1);
    if (result.endsWith(QLatin1String("..")))
        while (result.endsWith(QLatin1Char('.')))
            result.chop(1);
    return text::trimSpaces(result);
}

QString capitalizeFirst(const QString& text) {
    if (text.isEmpty() || !text::isLowercase(text::firstCodePoint(text))) return text;
    return text::uppercasedFirst(text);
}

QString flatten(const QString& text) {
    const QStringList characters = text::graphemes(text::lowercased(text));
    QString result;
    bool lastWasSpace = false;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QString& c = characters[i];
        if (text::isLetter(c) || text::isNumber(c)) {
            result += c;
            lastWasSpace = false;
        } else if (isApostrophe(c)) {
            // An apostrophe survives only between two letters, and always as the straight one, so
            // that the tables match. Elsewhere it vanishes without leaving a space: "90's" becomes
            // "90s".
            const bool inWord = i > 0 && i + 1 < characters.size() && text::isLetter(characters[i - 1]) &&
                                text::isLetter(characters[i + 1]);
            if (inWord) result += QLatin1Char('\'');
            // Cleared even when the apostrophe was dropped, so "a ' b" gets two spaces; misspell()
            // skips the empty part between them.
            lastWasSpace = false;
        } else if (text::isWhitespace(c) || text::isPunctuation(c) || text::isSymbol(c)) {
            if (!result.isEmpty() && !lastWasSpace) {
                result += QLatin1Char(' ');
                lastWasSpace = true;
            }
        }
    }
    return text::trimSpaces(result);
}

// The first branch that fits wins, so the order counts: "theirs" is swapped as a homophone before
// the plural branch can see it.
QString misspell(const QString& text) {
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList result;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (modalVerbs().contains(word) && i + 1 < words.size() && words[i + 1] == QLatin1String("have")) {
            result << word << QStringLiteral("of");
            // Steps over "have", which "of" has just replaced: "should have" becomes "should of".
            ++i;
        } else if (word.endsWith(QLatin1String("'ve")) && modalVerbs().contains(word.chopped(3))) {
            result << word.chopped(3) << QStringLiteral("of");
        } else if (const auto swap = homophones().constFind(word); swap != homophones().cend()) {
            // At least four characters are required, so "cats" becomes "cat's" but "bus" stays.
            result << *swap;
        } else if (text::graphemeCount(word) >= 4 && word.endsWith(QLatin1Char('s')) &&
                   !word.endsWith(QLatin1String("'s")) && !pluralExceptionEndings().contains(word.right(2)) &&
                   !pluralExceptionWords().contains(word)) {
            result << word.chopped(1) + QStringLiteral("'s");
        } else {
            result << word;
        }
    }
    return result.join(QLatin1Char(' '));
}

} // namespace lark::ToneFormatter
