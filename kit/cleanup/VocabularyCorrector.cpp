#include "kit/cleanup/VocabularyCorrector.h"

#include "kit/text/CaseMapping.h"
#include "kit/text/CharacterProperties.h"
#include "kit/text/Graphemes.h"
#include "kit/text/Regex.h"
#include "kit/text/Trimming.h"

#include <QSet>

#include <set>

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

// The text's runs of word characters (as the patterns' \w reads them), case-folded.
QSet<QString> foldedWords(const QString& text) {
    static const std::optional<Regex> word = Regex::compile(QStringLiteral("\\w+"));
    QSet<QString> words;
    for (const RegexMatch& match : word->matches(text))
        words.insert(text::caseFolded(QStringView(text).sliced(match.start(), match.whole.length())));
    return words;
}

} // namespace

// A misspelling's pattern matches only where the text holds every one of its word runs whole: the
// pattern's edges and the characters between its runs are not word characters, and text that matches
// case-insensitively folds alike. So a phrase needs to be tried only on a text that holds its rarest run.
Prepared::Prepared(const QList<VocabularyEntry>& entries) {
    QList<QList<QString>> phraseWords;
    QHash<QString, qsizetype> phrasesPerWord;
    for (const VocabularyEntry& entry : entries) {
        const QString correct = text::trimSpaces(entry.correct);
        if (correct.isEmpty()) continue;
        const QString lowercaseCorrect = text::lowercased(correct);
        std::optional<QString> capitalized;
        if (correct == lowercaseCorrect) capitalized = text::uppercasedFirst(correct);
        for (const QString& misspelling : entry.misspellings) {
            const QString m = text::trimSpaces(misspelling);
            if (m.isEmpty() || text::lowercased(m) == lowercaseCorrect) continue;
            const QSet<QString> words = foldedWords(m);
            for (const QString& word : words)
                ++phrasesPerWord[word];
            phrases_.append({phrasePattern(m), correct, capitalized});
            phraseWords.append(words.values());
        }
    }
    for (qsizetype i = 0; i < phrases_.size(); ++i) {
        const QList<QString>& words = phraseWords[i];
        if (words.isEmpty()) {
            phrasesOfAnyText_.append(i);
            continue;
        }
        const QString rarest =
            *std::min_element(words.begin(), words.end(), [&](const QString& a, const QString& b) {
                const qsizetype countA = phrasesPerWord.value(a), countB = phrasesPerWord.value(b);
                if (countA != countB) return countA < countB;
                if (a.size() != b.size()) return a.size() > b.size();
                return a < b;
            });
        phrasesByWord_[rarest].append(i);
    }

    for (const VocabularyEntry& entry : entries) {
        const QString correct = text::trimSpaces(entry.correct);
        if (correct.isEmpty()) continue;
        QStringList spellings{correct};
        spellings += entry.misspellings;
        for (const QString& spelling : spellings) {
            const QString trimmed = text::trimSpaces(spelling);
            if (trimmed.isEmpty() || isApostrophe(trimmed.front()) || isApostrophe(trimmed.back())) continue;
            const QString key = normalizedKey(trimmed);
            if (key.size() < 3 || spellings_.contains(key)) continue;
            spellings_.insert(key, correct);
        }
    }
}

std::optional<Regex> Prepared::regex(qsizetype phrase) const {
    std::lock_guard lock(compiledMutex_);
    const auto found = compiled_.constFind(phrase);
    if (found != compiled_.cend()) return *found;
    const std::optional<Regex> compiled =
        Regex::compile(phrases_[phrase].pattern, {.caseInsensitive = true, .timeLimit = matchTimeLimit});
    compiled_.insert(phrase, compiled);
    return compiled;
}

QString Prepared::applyPhrases(const QString& text) const {
    // The phrases to try, in dictionary order; a replacement brings words that later phrases may need.
    std::set<qsizetype> candidates(phrasesOfAnyText_.begin(), phrasesOfAnyText_.end());
    const auto addCandidatesOf = [&](const QString& current) {
        for (const QString& word : foldedWords(current))
            for (const qsizetype phrase : phrasesByWord_.value(word))
                candidates.insert(phrase);
    };
    QString result = text;
    addCandidatesOf(result);
    for (auto next = candidates.begin(); next != candidates.end();) {
        const qsizetype index = *next;
        const Phrase& phrase = phrases_[index];
        const std::optional<Regex> compiled = regex(index);
        const QList<RegexMatch> matches = compiled ? compiled->matches(result) : QList<RegexMatch>();
        if (!matches.isEmpty()) {
            // The spelling goes in as plain text, never as a template.
            result = replaceMatchesBackwards(
                result, matches, [&](const QString& current, const RegexMatch& match) {
                    const bool upper = text::isUppercase(firstLetter(match.captured(current, 0)));
                    return std::optional<QString>(phrase.capitalized && upper ? *phrase.capitalized
                                                                              : phrase.correct);
                });
            addCandidatesOf(result);
        }
        next = candidates.upper_bound(index);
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

QString Prepared::applyTokens(const QString& text) const {
    const QHash<QString, QString>& map = spellings_;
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

namespace {

// The last dictionary made ready. Only a finished one is ever kept here.
struct LastPrepared {
    std::mutex mutex;
    QList<VocabularyEntry> entries;
    std::shared_ptr<const Prepared> prepared;

    std::shared_ptr<const Prepared> ifFor(const QList<VocabularyEntry>& wanted) {
        std::lock_guard lock(mutex);
        // A dictionary passed on unchanged shares its list's data, and the comparison stops at once.
        return prepared && entries == wanted ? prepared : nullptr;
    }
};

LastPrepared& lastPrepared() {
    static LastPrepared last;
    return last;
}

} // namespace

std::shared_ptr<const Prepared> prepared(const QList<VocabularyEntry>& entries) {
    // One dictionary is made at a time: a dictation that arrives while the same one is being made
    // waits for it and then finds it.
    static std::mutex making;
    std::lock_guard lock(making);
    LastPrepared& last = lastPrepared();
    if (std::shared_ptr<const Prepared> ready = last.ifFor(entries)) return ready;
    std::shared_ptr<const Prepared> made = std::make_shared<const Prepared>(entries);
    // The one it replaces goes after the lock, so that its freeing holds up no reader.
    std::shared_ptr<const Prepared> replaced = made;
    QList<VocabularyEntry> replacedEntries = entries;
    {
        std::lock_guard publish(last.mutex);
        std::swap(last.prepared, replaced);
        std::swap(last.entries, replacedEntries);
    }
    return made;
}

std::shared_ptr<const Prepared> readyFor(const QList<VocabularyEntry>& entries) {
    return lastPrepared().ifFor(entries);
}

QString applyPhrases(const QList<VocabularyEntry>& entries, const QString& text) {
    return prepared(entries)->applyPhrases(text);
}

QString applyTokens(const QList<VocabularyEntry>& entries, const QString& text) {
    return prepared(entries)->applyTokens(text);
}

QString apply(const QString& text, const QList<VocabularyEntry>& to) {
    const std::shared_ptr<const Prepared> dictionary = prepared(to);
    return dictionary->applyTokens(dictionary->applyPhrases(text));
}

} // namespace lark::VocabularyCorrector
