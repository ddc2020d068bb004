/*
 * Cleans up dictated text: it takes out noise tags and, on request, fillers and stammered word
 * starts, then tidies the spacing and commas that the removals leave behind. clean() sets the
 * order and ends with tidy(), because the earlier steps often put a space where text stood.
 * Matches are edited from last to first, so the offsets of those still to come stay valid.
 * splitParagraphs() is not part of clean(); it cuts a text at spoken paragraph commands. A rule
 * whose pattern did not compile passes its text on unchanged.
 */
#include "kit/cleanup/TranscriptCleaner.h"

#include "kit/cleanup/CleanerText.h"
#include "kit/cleanup/RulePatterns.h"

#include <functional>

namespace lark::TranscriptCleaner {

// Entries must be lower case, since isNoiseTag() lower-cases the tag before it looks up its words.
// One listed word is enough to mark a short tag as noise.
const QSet<QString>& noiseWords() {
    static const QSet<QString> words{
        "noise",      "sound",    "sounds",       "music",     "laugh",     "laughs",
        "laughing",   "laughter", "cough",        "coughs",    "coughing",  "sigh",
        "sighs",      "sighing",  "silence",      "silent",    "inaudible", "unintelligible",
        "indistinct", "applause", "beep",         "beeps",     "beeping",   "ding",
        "chime",      "chimes",   "notification", "typing",    "click",     "clicks",
        "clicking",   "breath",   "breathing",    "breathes",  "static",    "background",
        "blank",      "audio",    "hum",          "humming",   "whir",      "whirring",
        "ring",       "rings",    "ringing",      "bark",      "barking",   "murmur",
        "chatter",    "rustling", "tapping",      "clears",    "throat",    "sneeze",
        "sneezes",    "sniff",    "sniffs",       "pause",     "bray",      "braying",
        "neigh",      "neighing", "whinny",       "meow",      "meowing",   "moo",
        "mooing",     "oink",     "cluck",        "clucking",  "crow",      "crowing",
        "howl",       "howling",  "growl",        "growling",  "hiss",      "hissing",
        "chirp",      "chirping", "squeak",       "squeaking", "buzz",      "buzzing",
        "honk",       "honking",  "knock",        "knocking",  "footsteps", "slam",
        "slams",      "slamming", "thud",         "creak",     "creaking",  "whistle",
        "whistling"};
    return words;
}

// A fragment listed here is kept even when the next word begins the same way: "re- read" stays,
// while "wh- what" becomes "what".
const QSet<QString>& fragmentPrefixes() {
    static const QSet<QString> words{"re", "co", "pre", "un", "sub", "post", "anti", "meta"};
    return words;
}

// Words that may open a sentence with a comma after them. isLoneDiscourseWord() uses the set to
// decide whether that comma outlives a removed filler.
const QSet<QString>& discourseWords() {
    static const QSet<QString> words{
        "so",     "well",   "now",     "then",      "anyway",   "anyhow",    "honestly", "look",
        "see",    "listen", "okay",    "ok",        "yeah",     "yes",       "no",       "right",
        "still",  "also",   "plus",    "basically", "actually", "again",     "besides",  "first",
        "second", "third",  "finally", "meanwhile", "however",  "regardless"};
    return words;
}

namespace {

using namespace CleanerText;

// Replaces every match of a built-in pattern, last to first; an uncompiled pattern changes nothing.
template <typename Replacement>
QString replaceEach(RulePattern pattern, const QString& text, Replacement replacement) {
    const Regex* regex = RulePatterns::compiled(pattern);
    if (!regex) return text;
    return replaceMatchesBackwards(text, regex->matches(text), replacement);
}

QString replaceAllWith(RulePattern pattern, const QString& text, const QString& replacementTemplate) {
    const Regex* regex = RulePatterns::compiled(pattern);
    return regex ? regex->replaceAll(text, replacementTemplate) : text;
}

// Tells whether the text before a filler ends in an opening quote or bracket, with spaces after it
// ignored. In He said "um the straight quote follows a space and so opens; in "Hi" um it follows a
// letter and so closes.
bool isOpeningQuote(QStringView textBefore) {
    const QString before = text::trimSpaces(textBefore);
    if (before.isEmpty()) return false;
    const QChar last = before.back();
    if (QStringView(u"\u201C\u2018\u00AB\u201E([").contains(last)) return true;
    // A straight quote opens when nothing but white space stands before it.
    if (last == u'"' || last == u'\'') {
        const QStringView rest = QStringView(before).chopped(1);
        return rest.isEmpty() || text::isWhitespace(text::lastCodePoint(rest));
    }
    return false;
}

// The rest of the sentence from `position`, without its end mark. At the end of the text the
// result is empty.
QStringView sentenceAfter(QStringView text, qsizetype position) {
    qsizetype end = position;
    while (end < text.size() && !QStringView(u".!?\u2026\n").contains(text[end]))
        ++end;
    return text.sliced(position, end - position);
}

// A filler set off by commas inside a list ("eggs, um, milk, and bread") sits where a list comma belongs.
// A list shows itself by a comma and "and"/"or" later in the same sentence, or right after the filler.
bool fillerSitsInList(QStringView after) {
    static const auto listEnd =
        Regex::compile(QStringLiteral(R"((?:^|,)[ \t]*(?:and|or)\b)"), {.caseInsensitive = true});
    return listEnd && listEnd->firstMatch(after.toString()).has_value();
}

bool isSpaceOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isDash(QChar c) {
    return c == u'\u2014' || c == u'\u2013' || c == u'-';
}

// The end of a run of dashes that follows `position` after spaces or tabs; -1 when no dash follows.
qsizetype dashRunEnd(QStringView text, qsizetype position) {
    qsizetype i = position;
    while (i < text.size() && isSpaceOrTab(text[i]))
        ++i;
    if (i == text.size() || !isDash(text[i])) return -1;
    while (i < text.size() && isDash(text[i]))
        ++i;
    return i;
}

bool endsWithDash(QStringView text) {
    const QString trimmed = text::trimSpaces(text);
    return !trimmed.isEmpty() && isDash(trimmed.back());
}

// Something set off by dashes goes with the second dash and its spacing; the first dash keeps its own:
// "it—um—today" becomes "it—today", "it — [noise] — today" becomes "it — today". False, with the text
// unchanged, when no dash stands on both sides of the range.
bool removeBetweenDashes(QString& text, qsizetype start, qsizetype end) {
    const qsizetype secondDashEnd = dashRunEnd(text, end);
    if (secondDashEnd < 0 || !endsWithDash(QStringView(text).first(start))) return false;
    // A filler match starts with the blanks before the word, and these belong to the first dash.
    // In "it — um — today" the match covers 4 to 8; skipping one blank makes the removal run from
    // 5 to 10, which leaves "it — today".
    qsizetype keptSpacing = start;
    while (keptSpacing < end && isSpaceOrTab(text[keptSpacing]))
        ++keptSpacing;
    qsizetype resume = secondDashEnd;
    while (resume < text.size() && isSpaceOrTab(text[resume]))
        ++resume;
    text.remove(keptSpacing, resume - keptSpacing);
    return true;
}

// Replaces each tag that `isTag` accepts (every tag when it is not given) by one space.
QString removeTags(RulePattern pattern, const QString& text,
                   const std::function<bool(const QString&)>& isTag = {}) {
    const Regex* regex = RulePatterns::compiled(pattern);
    if (!regex) return text;
    const QList<RegexMatch> matches = regex->matches(text);
    QString result = text;
    // An edit may reach past the end of its match to take the second dash, but never before its
    // start, so the offsets of earlier matches still fit `result`.
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const RegexMatch& match = matches[i];
        if (isTag && !isTag(match.captured(result, 0))) continue;
        if (!removeBetweenDashes(result, match.start(), match.end()))
            result.replace(match.start(), match.whole.length(), QStringLiteral(" "));
    }
    return result;
}

} // namespace

// Strips the brackets, splits the rest into words and accepts one to five of them if at least one
// is a noise word. "(loud laughter)" passes; "(see page two)" does not, nor does a tag without
// letters. The limit of five keeps a longer remark that merely mentions music in the text.
bool isNoiseTag(const QString& tag) {
    static constexpr QStringView strip = u"()*[] ";
    qsizetype start = 0;
    qsizetype end = tag.size();
    while (start < end && strip.contains(tag[start]))
        ++start;
    while (end > start && strip.contains(tag[end - 1]))
        --end;
    const QString inner = text::lowercased(QStringView(tag).sliced(start, end - start));
    QStringList words;
    QString word;
    for (const QString& c : text::graphemes(inner)) {
        if (c == u"_" || text::isLetter(c)) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty()) words << word;
    if (words.isEmpty() || words.size() > 5) return false;
    for (const QString& each : words)
        if (noiseWords().contains(each)) return true;
    return false;
}

// True when the text since the last ".", "!" or "?" is exactly one discourse word. "It works. So"
// gives the single piece "So" and passes; "It works. So we" gives two and fails. Without an end
// mark `cut` stays -1 and the whole text is looked at.
bool isLoneDiscourseWord(const QString& textBefore) {
    qsizetype cut = -1;
    for (const QChar mark : {u'.', u'!', u'?'})
        cut = std::max(cut, textBefore.lastIndexOf(mark));
    const QStringView tail = QStringView(textBefore).sliced(cut + 1);
    QStringList pieces;
    QString piece;
    for (const QString& c : text::graphemes(tail)) {
        if (c == u"," || text::isWhitespace(c)) {
            if (!piece.isEmpty()) pieces << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty()) pieces << piece;
    return pieces.size() == 1 && discourseWords().contains(text::lowercased(pieces.front()));
}

// Brackets and asterisks go whatever they hold. Parentheses also carry ordinary remarks, so they
// go only when isNoiseTag() accepts them.
QString removeNoiseTags(const QString& text) {
    QString result = removeTags(RulePattern::noiseBrackets, text);
    result = removeTags(RulePattern::noiseAsterisks, result);
    return removeTags(RulePattern::noiseParentheses, result, isNoiseTag);
}

QString removeFillers(const QString& text) {
    const Regex* regex = RulePatterns::compiled(RulePattern::fillers);
    if (!regex) return text;
    const QList<RegexMatch> matches = regex->matches(text);
    QString result = text;
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const RegexMatch& match = matches[i];
        // The surroundings are read before any edit of this match. Text before the match is still
        // untouched, while text after it may already have lost later fillers.
        const QString before = result.left(match.start());
        const qsizetype next = firstNonWhitespace(result, match.end());
        const bool markFollows = next < result.size() && QStringView(u".,!?;:\u2026").contains(result[next]);
        const bool commaBefore = match.took(1);
        const bool commaAfter = match.took(2);
        const bool afterOpeningQuote = isOpeningQuote(before);
        // The match takes in the blanks after the filler, so a dash that follows stands right at
        // its end.
        const bool dashFollows = match.end() < result.size() && isDash(result[match.end()]);

        // A filler between two dashes is settled here; the comma and capital rules below do not
        // apply to it.
        if (removeBetweenDashes(result, match.start(), match.end())) continue;

        // The match swallowed the blanks on both sides, so one space has to part the neighbouring
        // words again.
        QString replacement = QStringLiteral(" ");
        if (afterOpeningQuote) {
            // The quotation opens directly on the next word.
            replacement.clear();
        } else if (dashFollows && !isSentenceStart(before)) {
            // The dash follows the word before as it followed the filler, and a comma before the filler
            // goes with it: "Well, um—well" becomes "Well—well", "so um — we" becomes "so — we".
            if (!isSpaceOrTab(result[match.end() - 1])) replacement.clear();
        } else if (commaBefore && !markFollows) {
            if (isLoneDiscourseWord(before) ||
                (commaAfter && fillerSitsInList(sentenceAfter(result, match.end()))))
                replacement = QStringLiteral(", ");
        }
        result.replace(match.start(), match.whole.length(), replacement);

        // The word after a dropped filler may now open the sentence: "It rained. Um, we left"
        // becomes "It rained. We left".
        bool capitalize = isSentenceStart(before);
        if (afterOpeningQuote) {
            // Inside a quotation the filler's own capital passes to the next word, so "Um, no"
            // becomes "No". It is read from `text`, to which the match offsets belong.
            const QString filler = match.captured(text, 0).trimmed();
            capitalize = capitalize || (!filler.isEmpty() && text::isUppercase(text::firstCodePoint(filler)));
        }
        if (capitalize) result = uppercasedAt(result, firstNonWhitespace(result, match.start()));
    }
    return result;
}

// A question mark goes with the phrase and leaves a full stop: "It's cold, you know?" becomes
// "It's cold." The comma is kept only after a lone discourse word, as in "So, you know, we left".
// Before other marks a space is left, which tidy() takes out.
QString removeYouKnow(const QString& text) {
    return replaceEach(RulePattern::youKnow, text,
                       [](const QString& current, const RegexMatch& match) -> std::optional<QString> {
                           if (match.took(3)) return QStringLiteral(".");
                           if (match.took(2) && isLoneDiscourseWord(current.left(match.start())))
                               return QStringLiteral(", ");
                           return QStringLiteral(" ");
                       });
}

// Drops a cut-off start when the next word begins with the same letters and is longer: "b- but"
// becomes "but".
QString repairWordFragments(const QString& text) {
    const Regex* regex = RulePatterns::compiled(RulePattern::wordFragment);
    if (!regex) return text;
    static const QSet<QString> articles{"a", "an", "the"};
    QString result = text;
    // Repeated stammers shrink by one each pass, since the pattern rejects a second part that is
    // itself followed by a hyphen. "w- w- what" becomes "w- what", then "what". Four passes bound
    // the work.
    for (int pass = 0; pass < 4; ++pass) {
        const QList<RegexMatch> matches = regex->matches(result);
        if (matches.isEmpty()) break;
        bool replacedAny = false;
        result = replaceMatchesBackwards(
            result, matches, [&](const QString& current, const RegexMatch& match) -> std::optional<QString> {
                const QString fragment = match.captured(current, 1);
                QString word = match.captured(current, 2);
                const QString lowerFragment = text::lowercased(fragment);
                if (fragment.size() >= word.size() || !text::lowercased(word).startsWith(lowerFragment) ||
                    fragmentPrefixes().contains(lowerFragment))
                    return std::nullopt;
                // Written without a space, "x-word" is also how compounds are spelt ("no-nonsense",
                // "yo-yos", "a t-test"): only a one-letter stammer that no article announces is repaired.
                const bool spaced = match.groups[2].start - match.groups[1].end > 1;
                if (!spaced && (fragment.size() != 1 || articles.contains(text::lowercased(lastPiece(
                                                            QStringView(current).first(match.start()))))))
                    return std::nullopt;
                // The capital of the dropped fragment moves to the word: "W- what" becomes "What".
                if (text::isUppercase(text::firstCodePoint(fragment)) &&
                    text::isLowercase(text::firstCodePoint(word)))
                    word = text::uppercasedFirst(word);
                replacedAny = true;
                return word;
            });
        // Matches that were all turned down would come up again unchanged in the next pass, so the
        // loop ends.
        if (!replacedAny) break;
    }
    return result;
}

// The order of the replacements matters. In "eggs, , milk" the space before the second comma must
// go first; only then do the commas touch and shrink to one, which gives "eggs, milk".
QString tidy(const QString& text) {
    QString result = replaceAllWith(RulePattern::tidySpaceRuns, text, QStringLiteral(" "));
    result = replaceAllWith(RulePattern::tidySpaceBeforeMark, result, QStringLiteral("$1"));
    result = replaceAllWith(RulePattern::tidyCommaRuns, result, QStringLiteral(","));
    result = text::trimWhitespace(result);
    // A removal at the start can leave several marks in a row, so the loop goes on until something
    // else leads: ",. Well" loses the comma, then the point, and becomes "Well".
    while (result.startsWith(u',') || result.startsWith(u'.')) {
        if (result.startsWith(u',')) {
            result.remove(0, 1);
        } else {
            qsizetype dots = 0;
            while (dots < result.size() && result[dots] == u'.')
                ++dots;
            // A run of dots goes as a whole; a lone point before a digit or letter starts a number (".5").
            if (dots == 1 && dots < result.size()) {
                const char32_t after = text::codePointAt(result, 1);
                if (text::isLetter(after) || text::isNumber(after)) break;
            }
            result.remove(0, dots);
        }
        result = text::trimSpaces(result);
    }
    return result;
}

QStringList splitParagraphs(const QString& text) {
    // U+2029 stands in for each command, so a paragraph separator already in the text also splits
    // it.
    const QString marked = replaceAllWith(RulePattern::paragraphCommand, text, QString(QChar(0x2029)));
    // Without a command the text comes back as the only segment, untrimmed.
    if (!marked.contains(QChar(0x2029))) return {text};
    const QStringList pieces = marked.split(QChar(0x2029));
    QStringList segments;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString piece = text::trimWhitespace(pieces[i]);
        // An empty first or last piece is kept, so a command at either end stays visible to the
        // caller: "First. New paragraph" gives "First." and an empty segment. Empty pieces in
        // between are dropped, so two commands in a row make one break.
        const bool edge = i == 0 || i == pieces.size() - 1;
        if (!piece.isEmpty() || edge) segments << piece;
    }
    return segments;
}

QString clean(const QString& text, bool stripFiller) {
    QString result = removeNoiseTags(text);
    // removeFillers() runs first and can leave the comma that the "you know" pattern requires:
    // "So, um, you know, we left" becomes "So, you know, we left" and then "So, we left".
    if (stripFiller) result = repairWordFragments(removeYouKnow(removeFillers(result)));
    return tidy(result);
}

} // namespace lark::TranscriptCleaner
