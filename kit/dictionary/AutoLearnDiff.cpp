/*
 * Compares a text with its later edited form and derives pairs of a replaced phrase and its
 * correction. Both texts are cut into tokens that keep UTF-16 offsets; equal ends are trimmed, the
 * middle is aligned on lowercase keys, and the aligned pairs act as anchors. Anchors that differ
 * in capitals give one kind of candidate, and the gaps between anchors give the other after
 * plausibility and lexicon checks. Token offsets must keep pointing into the full text they came
 * from, because the gap and sentence-start checks read around them. No state is kept between
 * calls.
 */
#include "kit/dictionary/AutoLearnDiff.h"

#include "kit/text/CaseMapping.h"
#include "kit/text/CharacterProperties.h"
#include "kit/text/Graphemes.h"

#include <algorithm>
#include <vector>

namespace lark::AutoLearnDiff {

namespace {

bool isWordCharacter(QStringView character) {
    return text::isLetter(character) || text::isNumber(character);
}

// Works by grapheme, so a CR LF pair is dropped as one unit and combining marks stay with their
// base.
QString withoutWhitespace(QStringView text) {
    QString kept;
    for (const QString& character : text::graphemes(text))
        if (!text::isWhitespace(character)) kept += character;
    return kept;
}

qsizetype uppercaseCount(const QString& text) {
    const QStringList characters = text::graphemes(text);
    return std::count_if(characters.begin(), characters.end(),
                         [](const QString& character) { return text::isUppercase(character); });
}

QString dropFirstCharacter(const QString& text) {
    return text.mid(text::firstGrapheme(text).size());
}

QString joinedDisplays(const QList<Token>& run) {
    QStringList displays;
    for (const Token& token : run)
        displays << token.display;
    return displays.join(' ');
}

bool isOpeningMark(char32_t c) {
    return c == U'"' || c == U'\u201C' || c == U'\'' || c == U'\u2018' || c == U'(' || c == U'[';
}

bool isBracket(QChar c) {
    return c == '[' || c == ']' || c == '{' || c == '}' || c == '<' || c == '>' || c == '(' || c == ')';
}

} // namespace

// Splits at whitespace, then narrows each run to its outermost letters or numbers: "(can't),"
// yields "can't", inner punctuation kept. A run of punctuation alone yields no token but still
// shows up in gapText. The key ignores case and the display keeps it, so callers choose between
// same word and same spelling.
QList<Token> tokenize(const QString& text) {
    QList<Token> tokens;
    const QList<qsizetype> bounds = text::graphemeBoundaries(text);
    const auto character = [&](qsizetype i) {
        return QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
    };
    const qsizetype count = bounds.size() - 1;
    qsizetype i = 0;
    while (i < count) {
        if (text::isWhitespace(character(i))) {
            ++i;
            continue;
        }
        qsizetype runEnd = i;
        while (runEnd < count && !text::isWhitespace(character(runEnd)))
            ++runEnd;
        qsizetype first = i;
        qsizetype last = runEnd; // exclusive
        while (first < last && !isWordCharacter(character(first)))
            ++first;
        while (last > first && !isWordCharacter(character(last - 1)))
            --last;
        if (first < last) {
            Token token;
            token.core = {bounds[first], bounds[last]};
            token.display = text.mid(token.core.start, token.core.end - token.core.start);
            token.key = text::lowercased(token.display);
            tokens.append(std::move(token));
        }
        i = runEnd;
    }
    return tokens;
}

// The punctuation between a token and the one before it, or the start of the text for index 0.
// Spacing is removed, so a changed space or line break does not count as an edit while an added
// comma does.
QString gapText(const QList<Token>& tokens, qsizetype index, const QString& text) {
    const qsizetype from = index > 0 ? tokens[index - 1].core.end : 0;
    const qsizetype to = tokens[index].core.start;
    return withoutWhitespace(QStringView(text).mid(from, std::max<qsizetype>(0, to - from)));
}

// Longest common subsequence over the keys, keeping just two rows of the table. Column 0 stays
// zero in both, and after the swap `previous` holds the finished row, which is why the result is
// read from there.
qsizetype lcsLength(const QList<Token>& a, const QList<Token>& b) {
    std::vector<qsizetype> previous(b.size() + 1, 0);
    std::vector<qsizetype> current(b.size() + 1, 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j)
            current[j] =
                a[i - 1].key == b[j - 1].key ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// The share of inserted words still present in the same order. For "we met Jon today" against "yes
// we met John today", three of four survive, giving 0.75. Empty or oversized input gives 0 before
// the quadratic comparison starts.
double matchRatio(const QString& inserted, const QString& current) {
    const QList<Token> a = tokenize(inserted);
    const QList<Token> b = tokenize(current);
    if (a.isEmpty() || b.isEmpty() || a.size() > maxInsertedTokens || b.size() > maxEditedTokens) return 0;
    return double(lcsLength(a, b)) / double(a.size());
}

// Counts equal tokens at both ends, where the spelling and the punctuation before them must both
// match. The result is how many tokens to cut from the front and the back.
std::pair<qsizetype, qsizetype> trimCommonEnds(const QList<Token>& baseline, const QList<Token>& edited,
                                               const QString& baselineText, const QString& editedText) {
    const qsizetype limit = std::min(baseline.size(), edited.size());
    qsizetype prefix = 0;
    while (prefix < limit && baseline[prefix].display == edited[prefix].display &&
           gapText(baseline, prefix, baselineText) == gapText(edited, prefix, editedText))
        ++prefix;
    qsizetype suffix = 0;
    // Stopping at limit minus prefix keeps a token of the shorter list from being counted at both
    // ends, as with "a a" against "a a a".
    while (suffix < limit - prefix) {
        const qsizetype i = baseline.size() - 1 - suffix;
        const qsizetype j = edited.size() - 1 - suffix;
        if (baseline[i].display != edited[j].display ||
            gapText(baseline, i, baselineText) != gapText(edited, j, editedText))
            break;
        ++suffix;
    }
    return {std::max<qsizetype>(prefix - 1, 0), std::max<qsizetype>(suffix - 1, 0)};
}

// Needs the full table, unlike lcsLength, because the pairs are recovered by walking back from its
// last cell. Memory grows with the product of both sizes, so the caller limits them first.
QList<std::pair<qsizetype, qsizetype>> align(const QList<Token>& a, const QList<Token>& b) {
    const qsizetype width = b.size() + 1;
    std::vector<std::uint32_t> table(size_t((a.size() + 1) * width), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> std::uint32_t& { return table[size_t(i * width + j)]; };
    for (qsizetype i = 1; i <= a.size(); ++i)
        for (qsizetype j = 1; j <= b.size(); ++j)
            at(i, j) =
                a[i - 1].key == b[j - 1].key ? at(i - 1, j - 1) + 1 : std::max(at(i - 1, j), at(i, j - 1));

    QList<std::pair<qsizetype, qsizetype>> pairs;
    qsizetype i = a.size();
    qsizetype j = b.size();
    while (i > 0 && j > 0) {
        if (a[i - 1].key == b[j - 1].key) {
            pairs.append({i - 1, j - 1});
            --i;
            // On a tie the walk drops a token of `a`, so the result is deterministic: [x, y]
            // against [y, x] pairs the x tokens.
            --j;
        } else if (at(i - 1, j) < at(i, j - 1)) {
            --j;
        } else {
            --i;
        }
    }
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

// Levenshtein distance counted in graphemes, so an accented letter costs one edit however it is
// encoded.
qsizetype editDistance(const QString& a, const QString& b) {
    const QStringList x = text::graphemes(a);
    const QStringList y = text::graphemes(b);
    if (x.isEmpty()) return y.size();
    if (y.isEmpty()) return x.size();
    std::vector<qsizetype> previous(y.size() + 1);
    std::vector<qsizetype> current(y.size() + 1);
    for (qsizetype j = 0; j <= y.size(); ++j)
        previous[j] = j;
    for (qsizetype i = 1; i <= x.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const qsizetype substitution = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[y.size()];
}

bool isPlausible(const QString& baselinePhrase, const QString& correctedPhrase) {
    for (const QString& phrase : {baselinePhrase, correctedPhrase})
        for (const QString& word : phrase.split(' ', Qt::SkipEmptyParts))
            if (text::graphemeCount(word) > maxTokenCharacters) return false;

    // Case and spaces are ignored here, so a change of those alone makes x equal y and is refused.
    // Capital changes inside a word reach candidates by its other list.
    const QString x = text::lowercased(baselinePhrase).remove(' ');
    const QString y = text::lowercased(correctedPhrase).remove(' ');
    const qsizetype xLength = text::graphemeCount(x);
    const qsizetype yLength = text::graphemeCount(y);
    if (xLength < 2 || yLength < 2 || x == y) return false;
    if (std::any_of(correctedPhrase.begin(), correctedPhrase.end(), isBracket)) return false;
    const auto numbersOnly = [](const QString& text) {
        const QStringList characters = text::graphemes(text);
        return std::all_of(characters.begin(), characters.end(),
                           [](const QString& character) { return text::isNumber(character); });
    };
    if (numbersOnly(x) || numbersOnly(y)) return false;
    // Similarity is one minus the distance over the longer length: "jon" to "john" gives 1 - 1/4 =
    // 0.75 and passes, "cat" to "dog" gives 0 and fails. Both lengths are at least 2 here, so the
    // division is defined.
    const double similarity = 1.0 - double(editDistance(x, y)) / double(std::max(xLength, yLength));
    return similarity >= 0.4;
}

// Walks back over blanks and opening marks until something decides: a line break, a full stop, an
// exclamation or question mark, or the start of the text means yes, other characters mean no.
bool isSentenceStart(qsizetype position, const QString& text) {
    qsizetype at = std::clamp<qsizetype>(position, 0, text.size());
    while (at > 0) {
        const qsizetype start = text::previousGraphemeBoundary(text, at);
        const char32_t c = text::firstCodePoint(QStringView(text).mid(start, at - start));
        if (text::isLineBreak(c) || c == U'.' || c == U'!' || c == U'?') return true;
        if (c != U' ' && c != U'\t' && !isOpeningMark(c)) return false;
        at = start;
    }
    return true;
}

// Tells whether the word list speaks against learning the pair. Without a lexicon nothing is
// rejected.
bool lexiconRejects(const QList<Token>& baselineRun, const QList<Token>& correctedRun,
                    const QString& editedText, const WordLexicon* lexicon) {
    if (!lexicon) return false;
    for (const Token& corrected : correctedRun) {
        if (lexicon->isWord(corrected.display)) continue;
        // An unknown corrected word whose guesses include a baseline word looks like a typo made
        // while editing, such as "the" turned into "teh". This runs before the size check so that
        // it covers runs of unequal length too.
        for (const QString& guess : lexicon->guesses(corrected.display)) {
            const QString lowered = text::lowercased(guess);
            if (std::any_of(baselineRun.begin(), baselineRun.end(),
                            [&](const Token& token) { return token.key == lowered; }))
                return true;
        }
    }
    if (baselineRun.size() != correctedRun.size()) return false;
    const auto known = [&](const Token& token) { return lexicon->isWord(token.display); };
    if (!std::all_of(baselineRun.begin(), baselineRun.end(), known) ||
        !std::all_of(correctedRun.begin(), correctedRun.end(), known))
        return false;
    // Known words replaced by known words: a rewording, unless it looks like a proper name.
    if (correctedRun.isEmpty()) return true;
    const Token& first = correctedRun.first();
    // A capital counts as a sign of a name only in mid-sentence, since a sentence's first word has
    // one anyway.
    if (!first.display.isEmpty() && text::isUppercase(text::firstGrapheme(first.display)))
        return isSentenceStart(first.core.start, editedText);
    return true;
}

QList<Candidate> candidates(const QString& baseline, const QString& edited, const WordLexicon* lexicon) {
    const QList<Token> baseTokens = tokenize(baseline);
    const QList<Token> editTokens = tokenize(edited);
    if (baseTokens.isEmpty() || editTokens.isEmpty() || editTokens.size() > maxEditedTokens) return {};

    const auto [p, s] = trimCommonEnds(baseTokens, editTokens, baseline, edited);
    const QList<Token> base = baseTokens.mid(p, baseTokens.size() - s - p);
    const QList<Token> edit = editTokens.mid(p, editTokens.size() - s - p);
    // The baseline's limit applies after trimming, so a long text with a small edited middle still
    // qualifies.
    if (base.isEmpty() || edit.isEmpty() || base.size() > maxInsertedTokens ||
        edit.size() > maxInsertedTokens)
        return {};

    const QList<std::pair<qsizetype, qsizetype>> pairs = align(base, edit);
    if (pairs.isEmpty() && p + s == 0) return {};

    QList<Candidate> capitals;
    for (const auto& [i, j] : pairs) {
        const QString& from = base[i].display;
        const QString& to = edit[j].display;
        if (from == to) continue;
        if (uppercaseCount(to) <= uppercaseCount(from)) continue;
        // A change in the first letter alone, "paris" to "Paris", is skipped, while "phd" to "PhD"
        // goes on.
        if (dropFirstCharacter(from) == dropFirstCharacter(to)) continue;
        // A known word put in all capitals, "stop" to "STOP", is taken as emphasis.
        if (lexicon && to == text::uppercased(to) && lexicon->isWord(from)) continue;
        capitals.append({from, to});
    }

    QList<Candidate> replaced;
    QList<std::pair<qsizetype, qsizetype>> walk = pairs;
    // This end marker and the {-1, -1} start let one loop also handle the gaps before the first
    // anchor and after the last.
    walk.append({base.size(), edit.size()});
    std::pair<qsizetype, qsizetype> previous{-1, -1};
    for (qsizetype w = 0; w < walk.size(); ++w) {
        const auto [l, n] = walk[w];
        const qsizetype baseGap = l - (previous.first + 1);
        QList<Token> editRun = edit.mid(previous.second + 1, n - (previous.second + 1));
        // Must advance before the checks below, or a skipped gap would be counted again in the
        // next one.
        previous = walk[w];
        if (baseGap <= 0 || editRun.isEmpty()) continue;
        if (w == 0 && editRun.size() > baseGap + 1) editRun = editRun.mid(editRun.size() - (baseGap + 1));
        if (w == walk.size() - 1 && editRun.size() > baseGap + 1) editRun = editRun.first(baseGap + 1);
        if (baseGap > maxRunTokens || editRun.size() > maxRunTokens) continue;
        const QList<Token> baseRun = base.mid(l - baseGap, baseGap);
        const QString from = joinedDisplays(baseRun);
        const QString to = joinedDisplays(editRun);
        if (isPlausible(from, to) && !lexiconRejects(baseRun, editRun, edited, lexicon))
            replaced.append({from, to});
    }
    return capitals + replaced;
}

// Whether the words of `a` occur consecutively in `b`, ignoring case and outer punctuation. Whole
// keys are compared, so "art" is not found in "start", and an `a` without words gives false.
bool wordRun(const QString& a, const QString& b) {
    const QList<Token> run = tokenize(a);
    const QList<Token> within = tokenize(b);
    if (run.isEmpty() || run.size() > within.size()) return false;
    for (qsizetype start = 0; start + run.size() <= within.size(); ++start) {
        bool matches = true;
        for (qsizetype k = 0; k < run.size() && matches; ++k)
            matches = run[k].key == within[start + k].key;
        if (matches) return true;
    }
    return false;
}

} // namespace lark::AutoLearnDiff
