/*
 * Accepts a model's reply only when its words are an ordered selection of the input's words and
 * nothing essential went missing, and gives lowered capitals back. deleteOnlyGuard reduces both
 * texts to lower-cased words, so changes of case and punctuation do not count as edits, and finds
 * an input position for each reply word. dropsWholeSentence uses the same positions and adds up
 * word counts sentence by sentence to know which of them belong to which sentence. restoreCapitals
 * works apart from the guard, on the texts themselves. The phrase and stem lists are compared with
 * lower-cased text, so their entries must be lower case.
 */
#include "kit/cleanup/DeleteOnlyGuard.h"

#include "kit/cleanup/CleanerText.h"
#include "kit/text/CaseMapping.h"
#include "kit/text/CharacterProperties.h"
#include "kit/text/Graphemes.h"
#include "kit/text/Regex.h"
#include "kit/text/Trimming.h"

#include <optional>

namespace lark::CleanupLLM {

namespace {

bool isWordCharacter(const QString& character) {
    return character == u"'" || text::isLetter(character) || text::isNumber(character);
}

bool isSentenceEnd(QStringView character) {
    return character == u"." || character == u"!" || character == u"?";
}

bool endsWithCutOffMark(QStringView text) {
    for (const QString& mark : cutOffMarks())
        if (text.endsWith(mark)) return true;
    return false;
}

bool containsRetraction(const QString& lowercased) {
    for (const QString& phrase : retractionPhrases())
        if (lowercased.contains(phrase)) return true;
    return false;
}

bool isClosingMark(char32_t codePoint) {
    return codePoint == U'"' || codePoint == U'\u201D' || codePoint == U'\u2019' || codePoint == U')';
}

// Greedy, earliest match of every output word in order; nothing when one is missing.
std::optional<QList<qsizetype>> keptPositions(const QStringList& inputWords, const QStringList& outputWords) {
    QList<qsizetype> kept;
    qsizetype from = 0;
    for (const QString& word : outputWords) {
        // Searching from just past the previous hit keeps the order and stops one input word from
        // serving two reply words. The earliest hit leaves the most room for the rest, so a miss
        // means that no other choice would fit either. For "we should go now we should go later"
        // and the reply "we should go later" the positions are 0, 1, 2 and 7.
        const qsizetype found = inputWords.indexOf(word, from);
        if (found < 0) return std::nullopt;
        kept.append(found);
        from = found + 1;
    }
    return kept;
}

// Whether the input words after the last occurrence of the reply's last word were dropped without a
// spoken retraction among them.
bool dropsTrailingWords(const QStringList& inputWords, const QString& lastOutputWord) {
    // With the input "send it today or maybe later" and the reply "send it today", the dropped
    // tail is "or maybe later" and the reply is refused. A tail of "scratch that" would be
    // allowed.
    const qsizetype last = inputWords.lastIndexOf(lastOutputWord);
    const QString dropped = inputWords.mid(last + 1).join(QLatin1Char(' '));
    return !dropped.isEmpty() && !containsRetraction(dropped);
}

const std::optional<Regex>& capitalPattern() {
    // Group 1 is a lower-case word after a sentence mark and white space. It is compiled once; if
    // that fails, restoreCapitals does only its first-letter step.
    static const std::optional<Regex> pattern = Regex::compile(QStringLiteral("[.!?]\\s+(\\p{Ll}\\w*)"));
    return pattern;
}

// The UTF-16 position of the first letter, or -1.
qsizetype firstLetterPosition(const QString& text) {
    const QList<qsizetype> boundaries = text::graphemeBoundaries(text);
    // The boundaries include the end of the text, so each character lies between two neighbouring
    // entries.
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i)
        if (text::isLetter(QStringView(text).sliced(boundaries[i], boundaries[i + 1] - boundaries[i])))
            return boundaries[i];
    return -1;
}

} // namespace

const QStringList& retractionPhrases() {
    static const QStringList phrases{"never mind", "nevermind", "scratch that", "strike that",
                                     "let me rephrase"};
    return phrases;
}

const QStringList& cutOffMarks() {
    static const QStringList marks{"--", QString::fromUtf8("\u2014"), "...", QString::fromUtf8("\u2026")};
    return marks;
}

const QStringList& swearStems() {
    static const QStringList stems{"fuck",    "shit",     "damn", "goddamn", "bitch", "bastard",
                                   "asshole", "bullshit", "crap", "piss",    "wtf"};
    return stems;
}

bool deleteOnlyGuard(const QString& input, const QString& output) {
    if (output.isEmpty()) return false;
    // The word comparison below ignores punctuation, so this limit is what bounds the punctuation
    // a reply may add: 40 characters allow a reply of up to 48.
    if (text::graphemeCount(output) > text::graphemeCount(input) + growthAllowance) return false;
    const QStringList inputWords = guardWords(input);
    const QStringList outputWords = guardWords(output);
    if (outputWords.isEmpty()) return false;
    const std::optional<QList<qsizetype>> kept = keptPositions(inputWords, outputWords);
    if (!kept) return false;
    if (dropsTrailingWords(inputWords, outputWords.last())) return false;
    if (dropsWholeSentence(input, QSet<qsizetype>(kept->begin(), kept->end()))) return false;
    // The reply's words are already known to come from the input, so a lower count means a swear
    // word was deleted. Cleaning up the language is not the model's job here, and even one lost
    // "damn" refuses the reply.
    return swearCount(inputWords) == swearCount(outputWords);
}

QStringList guardWords(const QString& text) {
    QStringList words;
    QString current;
    for (const QString& character : text::graphemes(text::lowercased(text))) {
        // Anything else ends a word: "well-known" gives two words, and "don't" with a curly
        // apostrophe gives "don" and "t", which do not match the straight form.
        if (isWordCharacter(character)) {
            current += character;
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    // A word that runs to the end of the text has no separator after it to close it.
    if (!current.isEmpty()) words.append(current);
    return words;
}

QStringList sentences(const QString& text) {
    QStringList pieces;
    QString piece;
    const auto close = [&] {
        const QString trimmed = text::trimSpaces(piece);
        if (!trimmed.isEmpty()) pieces.append(trimmed);
        piece.clear();
    };
    const QStringList characters = text::graphemes(text);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        piece += characters[i];
        if (i + 1 == characters.size()) break;
        const QString& next = characters[i + 1];
        if (endsWithCutOffMark(piece)) {
            // A fourth dot still belongs to the same mark, so "wait.... what" is cut after the
            // last dot, not after the third.
            if (next != u".") close();
        } else if (isSentenceEnd(characters[i]) && text::isWhitespace(next)) {
            close();
        }
    }
    close();
    return pieces;
}

bool dropsWholeSentence(const QString& input, const QSet<qsizetype>& keptPositions) {
    const QStringList all = sentences(input);
    qsizetype position = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString& sentence = all[i];
        const qsizetype wordCount = guardWords(sentence).size();
        const QString trimmed = text::trimCodePoints(sentence, &isClosingMark);
        const bool isLast = i + 1 == all.size();
        // Short pieces and abandoned fragments may vanish freely. The last sentence counts even
        // without a closing mark, because dictation may simply stop there.
        const bool complete = wordCount >= minimumSentenceWords && !endsWithCutOffMark(trimmed) &&
                              (isLast || isSentenceEnd(text::lastGrapheme(trimmed)));
        if (complete) {
            bool vanished = true;
            // The word count is at least minimumSentenceWords here, so the loop has positions to
            // check and an empty sentence cannot pass as vanished.
            for (qsizetype p = position; p < position + wordCount && vanished; ++p)
                if (keptPositions.contains(p)) vanished = false;
            if (vanished) {
                // In "We meet Monday. Scratch that. Call me at noon." the first sentence may go,
                // because the one after it holds the retraction.
                const QString around = isLast ? sentence : sentence + QLatin1Char(' ') + all[i + 1];
                if (!containsRetraction(text::lowercased(around))) return true;
            }
        }
        // Every sentence advances the position, skipped ones too. Cuts fall only after marks that
        // are not word characters, so no word is split and the counts add up to the indexes of
        // guardWords(input).
        position += wordCount;
    }
    return false;
}

qsizetype swearCount(const QStringList& words) {
    qsizetype count = 0;
    for (const QString& word : words) {
        for (const QString& stem : swearStems()) {
            if (word.startsWith(stem)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

QString restoreCapitals(const QString& input, const QString& output) {
    QString restored = output;
    const qsizetype outputLetter = firstLetterPosition(restored);
    const qsizetype inputLetter = firstLetterPosition(input);
    if (outputLetter >= 0 && inputLetter >= 0 &&
        text::isLowercase(text::codePointAt(restored, outputLetter)) &&
        text::isUppercase(text::codePointAt(input, inputLetter)))
        restored = CleanerText::uppercasedAt(restored, outputLetter);

    const std::optional<Regex>& pattern = capitalPattern();
    if (!pattern) return restored;
    // Words the input writes small after a mark, such as "two" in "approx. two days", are exempt
    // wherever they follow a mark in the reply.
    QSet<QString> lowerInInput;
    for (const RegexMatch& match : pattern->matches(input))
        lowerInInput.insert(match.captured(input, 1));
    const QList<RegexMatch> matches = pattern->matches(restored);
    return replaceMatchesBackwards(restored, matches, [&](const QString& text, const RegexMatch& match) {
        const QString word = match.captured(text, 1);
        if (lowerInInput.contains(word)) return std::optional<QString>();
        // The replacement covers the whole match, mark and spaces included, so the word's place is
        // taken relative to the match: 2 in ". then".
        const qsizetype offset = match.groups[1].start - match.start();
        const QString whole = text.mid(match.start(), match.whole.length());
        return std::optional<QString>(CleanerText::uppercasedAt(whole, offset));
    });
}

} // namespace lark::CleanupLLM
