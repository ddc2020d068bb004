// False-start removal and the dash rule of TranscriptCleaner.
#include "kit/cleanup/CleanerText.h"
#include "kit/cleanup/RulePatterns.h"
#include "kit/cleanup/TranscriptCleaner.h"

namespace lark::TranscriptCleaner {

// Words that can begin a clause. tidyCutoffDashes deletes only a fragment whose word before the
// dash is one of these; a dash after any other word is kept as punctuation. Like the other sets
// here it holds lower-case words, so look up lower-cased text.
const QSet<QString>& clauseOpeners() {
    static const QSet<QString> words{
        "so",    "and",  "but", "or",   "because", "like",   "then",  "if",    "when",  "well",    "okay",
        "ok",    "um",   "uh",  "oh",   "yeah",    "i",      "i'm",   "i've",  "i'd",   "i'll",    "he",
        "she",   "it",   "we",  "they", "you",     "he's",   "she's", "it's",  "we're", "they're", "you're",
        "the",   "a",    "an",  "to",   "that",    "this",   "these", "those", "in",    "on",      "of",
        "for",   "with", "at",  "by",   "from",    "as",     "is",    "was",   "are",   "were",    "what",
        "which", "who",  "how", "why",  "there",   "there's"};
    return words;
}

// After one of these a new clause is expected, so isCutOff takes an opener that follows it, as in
// "and the-", as abandoned.
const QSet<QString>& connectors() {
    static const QSet<QString> words{"and",  "but",  "or",   "so", "because", "then", "if",
                                     "when", "well", "okay", "ok", "yeah",    "that"};
    return words;
}

const QSet<QString>& prepositions() {
    static const QSet<QString> words{"in",   "on", "at",   "to", "of",   "for",
                                     "with", "by", "from", "as", "into", "onto"};
    return words;
}

const QSet<QString>& pronouns() {
    static const QSet<QString> words{"i",    "i'm",   "i've", "i'd",   "i'll",    "he",    "she", "it",
                                     "we",   "they",  "you",  "him",   "her",     "them",  "us",  "me",
                                     "he's", "she's", "it's", "we're", "they're", "you're"};
    return words;
}

// Words after which a clause may start with "it" or "this", which makes a doubling there a stumble
// and not two separate pronouns.
const QSet<QString>& subordinators() {
    static const QSet<QString> words{"that",  "if",    "when",   "because", "since",  "while",   "whether",
                                     "which", "where", "why",    "how",     "what",   "so",      "and",
                                     "but",   "or",    "unless", "until",   "though", "although"};
    return words;
}

namespace {

// The three groups of the doubled-word list, in the order of its alternation.
const QStringList& freelyDoubledWords() {
    // The contractions of "i", "we", "he", "she" and "they" stand before the bare pronoun, because
    // an alternation tries its branches in order. These words collapse wherever they are doubled.
    static const QStringList words{"i'm",    "i'll",    "i've",    "i'd",     "i",      "you're",  "you've",
                                   "you'll", "you'd",   "we're",   "we've",   "we'll",  "we'd",    "we",
                                   "he's",   "he'll",   "he'd",    "he",      "she's",  "she'll",  "she'd",
                                   "she",    "they're", "they've", "they'll", "they'd", "they",    "it's",
                                   "that's", "there's", "here's",  "what's",  "who's",  "let's",   "the",
                                   "an",     "a",       "and",     "but",     "or",     "because", "if"};
    return words;
}

const QStringList& doubledPronounList() {
    // Collapsed only at a sentence start or right after a subordinator; see collapseDoubledWords.
    static const QStringList words{"it", "this"};
    return words;
}

const QStringList& auxiliaryList() {
    // Collapsed only at a sentence start, because a doubling inside a sentence can be correct, as
    // in "what it is is a problem" or "had had".
    static const QStringList words{"isn't", "is",        "aren't", "are",      "wasn't",  "was",   "weren't",
                                   "were",  "am",        "don't",  "does",     "doesn't", "do",    "didn't",
                                   "did",   "can't",     "can",    "couldn't", "could",   "won't", "wouldn't",
                                   "would", "shouldn't", "should", "shall",    "might",   "must",  "haven't",
                                   "have",  "hasn't",    "has",    "hadn't",   "had"};
    return words;
}

} // namespace

const QStringList& doubledWords() {
    // Built from the same lists as doubledPronouns and auxiliaries, so a word added to one of
    // those lists gets its exception along with its place here.
    static const QStringList words = freelyDoubledWords() + doubledPronounList() + auxiliaryList();
    return words;
}

const QSet<QString>& doubledPronouns() {
    // Both iterators must come from the same list, which holds because the function returns a
    // reference to one static object.
    static const QSet<QString> words(doubledPronounList().begin(), doubledPronounList().end());
    return words;
}

const QSet<QString>& auxiliaries() {
    static const QSet<QString> words(auxiliaryList().begin(), auxiliaryList().end());
    return words;
}

// These are capitalised anywhere in a sentence, so their capital does not show that a new sentence
// begins.
const QSet<QString>& formsOfI() {
    static const QSet<QString> words{"i", "i'm", "i've", "i'd", "i'll"};
    return words;
}

namespace {

using namespace CleanerText;

// Deletes every abandoned start the pattern finds. A sentence that began with one keeps its capital:
// "It's a- it's a good idea" becomes "It's a good idea".
QString removeRestarts(const Regex& regex, const QString& text) {
    const QList<RegexMatch> matches = regex.matches(text);
    QString result = text;
    // The offsets were measured on the unchanged text. Working from the last match to the first
    // keeps those still to come valid.
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const RegexMatch& match = matches[i];
        // Read before the removal, while the abandoned start is still there. A capital inside a
        // sentence is not passed on, as it may belong to a name.
        const bool capital = isSentenceStart(QStringView(result).first(match.start())) &&
                             text::isUppercase(text::codePointAt(result, match.start()));
        result.remove(match.start(), match.whole.length());
        // The repetition now starts where the abandoned start did.
        if (capital) result = uppercasedAt(result, match.start());
    }
    return result;
}

} // namespace

// Runs the restart patterns one after the other, each on the result of the one before, and then
// collapses doubled words. A pattern that is not available is skipped.
QString removeFalseStarts(const QString& text) {
    QString result = text;
    for (RulePattern pattern :
         {RulePattern::restartDash, RulePattern::restartComma, RulePattern::restartPlaceholder}) {
        const Regex* regex = RulePatterns::compiled(pattern);
        if (!regex) continue;
        // Removing one restart can expose another, so a pattern is applied until the text stops
        // changing, at most five times.
        for (int application = 0; application < 5; ++application) {
            const QString next = removeRestarts(*regex, result);
            if (next == result) break;
            result = next;
        }
    }
    return tidy(collapseDoubledWords(result));
}

// Replaces a doubled word by its second copy, unless the doubling may be intended. A replacement
// can bring another pair together, so the text is matched again, up to five passes.
QString collapseDoubledWords(const QString& text) {
    const Regex* regex = RulePatterns::compiled(RulePattern::doubledWords);
    if (!regex) return text;
    QString result = text;
    for (int pass = 0; pass < 5; ++pass) {
        const QList<RegexMatch> matches = regex->matches(result);
        if (matches.isEmpty()) break;
        bool replacedAny = false;
        result = replaceMatchesBackwards(
            result, matches, [&](const QString& current, const RegexMatch& match) -> std::optional<QString> {
                const QStringView before = QStringView(current).first(match.start());
                const bool sentenceStart = isSentenceStart(before);
                QString second = match.captured(current, 2);
                const QString w = text::lowercased(second);
                if (doubledPronouns().contains(w) && !sentenceStart) {
                    const QString piece = lastPiece(before);
                    // Punctuation on the word before breaks the link: "that it it works" becomes
                    // "that it works", but after "that," the doubling stays, as it does in "give
                    // it it".
                    const bool lettersOnly =
                        !piece.isEmpty() && lettersAndApostrophes(piece) == text::lowercased(piece);
                    if (!lettersOnly || !subordinators().contains(text::lowercased(piece)))
                        return std::nullopt;
                }
                if (auxiliaries().contains(w) && !sentenceStart) return std::nullopt;
                // The second copy survives, so it takes over the capital of the first: "The the
                // cat" becomes "The cat".
                if (sentenceStart && text::isUppercase(text::codePointAt(current, match.start())))
                    second = text::uppercasedFirst(second);
                replacedAny = true;
                return second;
            });
        // Doublings left on purpose match again in every pass, so an empty match list alone would
        // not end the loop early.
        if (!replacedAny) break;
    }
    return result;
}

// Tells an abandoned fragment from a real dash by what surrounds the word: nothing or punctuation
// before it, a connector before it, a capital it should not have, or a word of its own kind after
// the dash. "He sat in- on the chair" is cut off by the last test, while "what it was- a mistake"
// passes none and keeps its dash.
bool isCutOff(const QString& text, qsizetype wordStart, qsizetype wordEnd, qsizetype afterDash) {
    const QString word = QStringView(text).sliced(wordStart, wordEnd - wordStart).toString();
    const QString lowerWord = text::lowercased(word);
    const QString before = text::trimSpaces(QStringView(text).first(wordStart));
    static constexpr std::u32string_view closers = U".!?\u2026,;:\"\u201C\u201D'";
    if (before.isEmpty() || closers.find(text::lastCodePoint(before)) != std::u32string_view::npos)
        return true;
    if (connectors().contains(lettersAndApostrophes(lastPiece(before)))) return true;
    // An opener with a capital inside a sentence suggests a fresh start. "I" and its contractions
    // are left out because they always have one.
    if (text::isUppercase(text::firstCodePoint(word)) && lowerWord != u"i" && !lowerWord.startsWith(u"i'"))
        return true;
    const QString next = text::lowercased(letterRunAt(text, firstNonWhitespace(text, afterDash)));
    return (prepositions().contains(lowerWord) && prepositions().contains(next)) ||
           (pronouns().contains(lowerWord) && pronouns().contains(next));
}

QString tidyCutoffDashes(const QString& text, bool deleteFragments) {
    const Regex* regex = RulePatterns::compiled(RulePattern::cutoffDash);
    if (!regex) return text;
    const QList<RegexMatch> matches = regex->matches(text);
    QString result = text;
    // Edits go from the end, so the offsets of earlier matches still fit the changed text, and the
    // captures below can be read from it.
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const RegexMatch& match = matches[i];
        const QString word = text::lowercased(match.captured(result, 1));
        const qsizetype afterDash = match.groups[2].end;
        const bool cut = deleteFragments && clauseOpeners().contains(word) &&
                         isCutOff(result, match.groups[1].start, match.groups[1].end, afterDash);
        if (!cut) {
            result.replace(match.groups[2].start, match.groups[2].length(), QStringLiteral("\u2014"));
            continue;
        }
        const qsizetype nextStart = firstNonWhitespace(result, afterDash);
        const QString next = text::lowercased(letterRunAt(result, nextStart));
        // The size test comes first because nothing but white space may follow the dash, which
        // leaves no character to read.
        const bool nextStartsSentence = nextStart < result.size() &&
                                        text::isUppercase(text::codePointAt(result, nextStart)) &&
                                        !formsOfI().contains(next);
        const QString before = result.left(match.start());
        const QString lastWord = lettersAndApostrophes(lastPiece(before));
        const bool sentenceStart = isSentenceStart(before);
        // Without the fragment two sentences would run together: "He sat in- On Monday he rose"
        // becomes "He sat. On Monday he rose". After a comma or another opener the earlier clause
        // is unfinished, so a full stop would be wrong there.
        const bool newSentence = nextStartsSentence && !sentenceStart &&
                                 !text::trimSpaces(before).endsWith(u',') &&
                                 !clauseOpeners().contains(lastWord);
        // At the very start of the text there is nothing to separate, so no space is put in.
        const QString replacement = newSentence          ? QStringLiteral(". ")
                                    : match.start() == 0 ? QString()
                                                         : QStringLiteral(" ");
        result.replace(match.start(), nextStart - match.start(), replacement);
        // The fragment opened the sentence, so the word that now does gets the capital: "So- we
        // left" becomes "We left".
        if (sentenceStart) result = uppercasedAt(result, firstNonWhitespace(result, match.start()));
    }
    // A dash at the end has nothing left to join. This runs after the loop and whether or not
    // fragments are deleted.
    if (const Regex* trailing = RulePatterns::compiled(RulePattern::trailingDash)) {
        if (const std::optional<RegexMatch> dash = trailing->firstMatch(result))
            result.remove(dash->start(), dash->whole.length());
    }
    return tidy(result);
}

} // namespace lark::TranscriptCleaner
