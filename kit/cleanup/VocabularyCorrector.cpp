#include "kit/cleanup/VocabularyCorrector.h"

#include "kit/text/CaseMapping.h"
#include "kit/text/CharacterProperties.h"
#include "kit/text/Graphemes.h"
#include "kit/text/Regex.h"
#include "kit/text/Trimming.h"

namespace lark::VocabularyCorrector {

const QHash<QString, QString>& numberWords() {
    static const QHash<QString, QString> words{{"0", "zero"},  {"1", "one"},  {"2", "two"}, {"3", "three"},
                                               {"4", "four"},  {"5", "five"}, {"6", "six"}, {"7", "seven"},
                                               {"8", "eight"}, {"9", "nine"}, {"10", "ten"}};
    return words;
}

namespace {

// Dictionary entries come from other devices and other applications' fields: a search that takes
// longer than this (in ICU's work units, roughly milliseconds) is abandoned and the misspelling skipped.
constexpr int matchTimeLimit = 200;

bool isApostrophe(QChar c) {
    return c == u'\'' || c == u'\u2019';
}

// The misspelling as a pattern that matches it literally, either apostrophe standing for both.
QString phrasePattern(const QString& misspelling) {
    QString escaped;
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i <= misspelling.size(); ++i) {
        if (i < misspelling.size() && !isApostrophe(misspelling[i])) continue;
        escaped += Regex::escape(QStringView(misspelling).sliced(pieceStart, i - pieceStart));
        if (i < misspelling.size()) escaped += QStringLiteral("['\u2019]");
        pieceStart = i + 1;
    }
    return QStringLiteral("(?<!\\w)") + escaped + QStringLiteral("(?!\\w)");
}

// The first character that is a letter, empty when there is none.
QString firstLetter(const QString& text) {
    for (const QString& c : text::graphemes(text))
        if (text::isLetter(c)) return c;
    return {};
}

bool hasLetter(QStringView text) {
    for (qsizetype i = 0; i < text.size(); i += text::utf16Length(text::codePointAt(text, i)))
        if (text::isLetter(text::codePointAt(text, i))) return true;
    return false;
}

bool isSpacesOnly(QStringView text) {
    for (qsizetype i = 0; i < text.size(); i += text::utf16Length(text::codePointAt(text, i)))
        if (!text::isSpace(text::codePointAt(text, i))) return false;
    return true;
}

} // namespace

QString applyPhrases(const QList<VocabularyEntry>& entries, const QString& text) {
    QString result = text;
    for (const VocabularyEntry& entry : entries) {
        const QString correct = text::trimSpaces(entry.correct);
        if (correct.isEmpty()) continue;
        const bool lowercaseCorrect = correct == text::lowercased(correct);
        const QString capitalized = text::uppercasedFirst(correct);
        for (const QString& misspelling : entry.misspellings) {
            const QString m = text::trimSpaces(misspelling);
            if (m.isEmpty() || text::lowercased(m) == text::lowercased(correct)) continue;
            const std::optional<Regex> regex =
                Regex::compile(phrasePattern(m), {.caseInsensitive = true, .timeLimit = matchTimeLimit});
            if (!regex) continue;
            // The spelling goes in as plain text, never as a template.
            result = replaceMatchesBackwards(
                result, regex->matches(result), [&](const QString& current, const RegexMatch& match) {
                    const bool upper = text::isUppercase(firstLetter(match.captured(current, 0)));
                    return std::optional<QString>(lowercaseCorrect && upper ? capitalized : correct);
                });
        }
    }
    return result;
}

QString normalizedKey(const QString& text) {
    QString key;
    QString pending;
    const auto flush = [&] {
        key += numberWords().value(pending, pending);
        pending.clear();
    };
    for (const QString& c : text::graphemes(text::lowercased(text))) {
        if (text::isNumber(c)) {
            pending += c;
            continue;
        }
        flush();
        if (text::isLetter(c)) key += c;
    }
    flush();
    return key;
}

QList<CoreToken> tokenize(const QString& text) {
    const QList<qsizetype> bounds = text::graphemeBoundaries(text);
    QList<CoreToken> tokens;
    const auto isWordEdge = [&](qsizetype index) {
        const char32_t c = text::codePointAt(text, bounds[index]);
        return text::isLetter(c) || text::isNumber(c);
    };
    qsizetype i = 0;
    const qsizetype count = bounds.size() - 1;
    while (i < count) {
        if (text::isWhitespace(text::codePointAt(text, bounds[i]))) {
            ++i;
            continue;
        }
        qsizetype runEnd = i;
        while (runEnd < count && !text::isWhitespace(text::codePointAt(text, bounds[runEnd])))
            ++runEnd;
        qsizetype first = i;
        qsizetype last = runEnd;
        while (first < last && !isWordEdge(first))
            ++first;
        while (last > first && !isWordEdge(last - 1))
            --last;
        if (first < last) {
            const qsizetype start = bounds[first];
            const qsizetype end = bounds[last];
            tokens.append({start, end, normalizedKey(text.mid(start, end - start))});
        }
        i = runEnd;
    }
    return tokens;
}

QString matchCase(const QString& found, const QString& correct) {
    if (correct != text::lowercased(correct)) return correct;
    if (text::isUppercase(firstLetter(found))) return text::uppercasedFirst(correct);
    return correct;
}

QString applyTokens(const QList<VocabularyEntry>& entries, const QString& text) {
    QHash<QString, QString> map;
    for (const VocabularyEntry& entry : entries) {
        const QString correct = text::trimSpaces(entry.correct);
        if (correct.isEmpty()) continue;
        QStringList spellings{correct};
        spellings += entry.misspellings;
        for (const QString& spelling : spellings) {
            const QString trimmed = text::trimSpaces(spelling);
            if (trimmed.isEmpty() || isApostrophe(trimmed.front()) || isApostrophe(trimmed.back())) continue;
            const QString key = normalizedKey(trimmed);
            if (key.size() < 3 || map.contains(key)) continue;
            map.insert(key, correct);
        }
    }
    if (map.isEmpty()) return text;

    struct Replacement {
        qsizetype start;
        qsizetype end;
        QString with;
    };
    QList<Replacement> replacements;
    const QList<CoreToken> tokens = tokenize(text);
    qsizetype i = 0;
    while (i < tokens.size()) {
        bool replaced = false;
        for (qsizetype k = std::min<qsizetype>(3, tokens.size() - i); k >= 1 && !replaced; --k) {
            // A window joins words set apart by spaces only: never across punctuation or a line break.
            bool joined = true;
            QString key;
            for (qsizetype j = i; j < i + k; ++j) {
                if (j > i && !isSpacesOnly(QStringView(text).sliced(tokens[j - 1].end,
                                                                    tokens[j].start - tokens[j - 1].end)))
                    joined = false;
                key += tokens[j].key;
            }
            if (!joined) continue;
            const auto correct = map.constFind(key);
            if (correct == map.cend()) continue;
            const qsizetype start = tokens[i].start;
            const qsizetype end = tokens[i + k - 1].end;
            const QString found = text.mid(start, end - start);
            if (found == *correct || !hasLetter(found)) continue;
            replacements.append({start, end, matchCase(found, *correct)});
            i += k;
            replaced = true;
        }
        if (!replaced) ++i;
    }
    QString result = text;
    for (qsizetype r = replacements.size() - 1; r >= 0; --r)
        result.replace(replacements[r].start, replacements[r].end - replacements[r].start,
                       replacements[r].with);
    return result;
}

QString apply(const QString& text, const QList<VocabularyEntry>& to) {
    return applyTokens(to, applyPhrases(to, text));
}

} // namespace lark::VocabularyCorrector
