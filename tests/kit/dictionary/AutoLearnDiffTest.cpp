/*
 * Checks how a text and its edited version are turned into corrections worth learning. The first
 * tests pin single steps on short strings: cutting text into tokens, aligning two token lists,
 * trimming equal ends, judging one pair of words and spotting a sentence start. Candidates then
 * runs whole baseline and edited texts through candidates(), with and without a lexicon built on a
 * fake spell checker. Most tests loop over a table of cases and stream the case's text or name, so
 * a failure says which row broke.
 */
#include "kit/dictionary/AutoLearnDiff.h"

#include "kit/dictionary/SystemLexicon.h"
#include "tests/support/FakeSpellChecker.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lark::AutoLearnDiff {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Candidate's own
// namespace and outside the unnamed one below. A failed comparison can then show (recieve ->
// receive) instead of raw bytes.
void PrintTo(const Candidate& candidate, std::ostream* out) {
    *out << '(' << candidate.misspelling.toStdString() << " -> " << candidate.correct.toStdString() << ')';
}

namespace {

// Reduces tokens to their display text, so a table row can state its expectation as plain strings;
// key and core are checked separately.
QStringList displays(const QList<Token>& tokens) {
    QStringList result;
    for (const Token& token : tokens)
        result << token.display;
    return result;
}

TEST(AutoLearnDiffTest, Tokens) {
    struct Case {
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {"(hello),", {"hello"}},
        {"don't co-op e.g.", {"don't", "co-op", "e.g"}},
        {" -- ", {}},
        {"", {}},
        {"line\none\u2028two\tthree", {"line", "one", "two", "three"}},
        {"caf\u00E9 cafe\u0301!", {"caf\u00E9", "cafe\u0301"}},
        {"\u201CQuoted\u201D 42%", {"Quoted", "42"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displays(tokenize(c.text)), c.expected) << c.text.toStdString();

    const QList<Token> tokens = tokenize("Say (Hello), world");
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(tokens[1].key, "hello");
    // The core is a half-open range in the original text: "(" is at 4, "Hello" fills 5 to 9, and
    // 10 is the first index after it.
    EXPECT_EQ(tokens[1].core, (Token::Range{5, 10}));
    // A gap is what lies between the previous token's core and this one's, without the white
    // space: " (" before Hello gives "(", and "), " before world gives "),".
    EXPECT_EQ(gapText(tokens, 1, "Say (Hello), world"), "(");
    EXPECT_EQ(gapText(tokens, 2, "Say (Hello), world"), "),");
}

TEST(AutoLearnDiffTest, MatchRatio) {
    EXPECT_EQ(matchRatio("one two three", "one two three"), 1.0);
    // Case is ignored, so a, b and d match while c and x do not: 3 of 4 words.
    EXPECT_EQ(matchRatio("a b c d", "a B x d"), 0.75);
    // A side without words gives 0.0, also when it holds punctuation, so no division by a zero
    // word count shows through.
    EXPECT_EQ(matchRatio("", "anything"), 0.0);
    EXPECT_EQ(matchRatio("words", " -- "), 0.0);
    // The limit is 400 words a side. At 401 even identical texts score 0.0, so a caller sees them
    // as unrelated.
    const QString many = QString("word ").repeated(401);
    EXPECT_EQ(matchRatio(many, many), 0.0);
    const QString fourHundred = QString("word ").repeated(400);
    EXPECT_EQ(matchRatio(fourHundred, fourHundred), 1.0);
}

TEST(AutoLearnDiffTest, Alignment) {
    struct Case {
        const char* name;
        QString a, b;
        QList<std::pair<qsizetype, qsizetype>> expected;
    };
    // Pairs are indexes into a and b. For "a b" against "b a" either word could be matched, but
    // not both. Walking from the ends, b and a differ and both ways on are equally long; stepping
    // back in a leaves its "a" at 0 facing the "a" at 1, hence {0, 1}.
    const Case cases[] = {
        {"one replaced", "a b c", "a x c", {{0, 0}, {2, 2}}},
        {"case is ignored", "A b", "a B", {{0, 0}, {1, 1}}},
        {"a tie steps back in a", "a b", "b a", {{0, 1}}},
        {"nothing in common", "a b", "c d", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(align(tokenize(c.a), tokenize(c.b)), c.expected) << c.name;
    EXPECT_EQ(lcsLength(tokenize("a b c d"), tokenize("b d x")), 2);
}

TEST(AutoLearnDiffTest, TrimmingKeepsOneTokenOfContext) {
    const QString a = "one two three four five";
    const QString b = "one two THREE four five";
    // Two words are equal at the front and two at the back; one of each is kept as context, so 1
    // and 1 may be dropped. THREE stops the trim although it differs from three just in case,
    // because a change of capitals can be the correction itself.
    EXPECT_EQ(trimCommonEnds(tokenize(a), tokenize(b), a, b), (std::pair<qsizetype, qsizetype>{1, 1}));
    const QString c = "one, two";
    const QString d = "one two";
    EXPECT_EQ(trimCommonEnds(tokenize(c), tokenize(d), c, d), (std::pair<qsizetype, qsizetype>{0, 0}))
        << "punctuation between words counts";
}

TEST(AutoLearnDiffTest, Plausibility) {
    struct Case {
        QString from, to;
        bool expected;
    };
    // Both the size of the change and the kind of text count. Swapping two letters costs two
    // edits, which passes in the seven letters of "recieve" but not in the three of "teh". A
    // bracket is refused in the correction but accepted in the misspelling, and digits need
    // letters beside them.
    const Case cases[] = {
        {"recieve", "receive", true}, {"teh", "the", false},    {"a", "ab", false},
        {"same", "SAME", false},      {"abc", "ab(c", false},   {"ab{c", "abc", true},
        {"123", "124", false},        {"abc12", "abc13", true}, {"get hub", "GitHub", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPlausible(c.from, c.to), c.expected)
            << c.from.toStdString() << " -> " << c.to.toStdString();

    // 63 letters plus "b" make 64, the longest length accepted. One letter more is refused,
    // although the two strings still differ in just two places.
    const QString word64 = QString("a").repeated(63) + "b";
    EXPECT_TRUE(isPlausible(word64, QString("a").repeated(64)));
    EXPECT_FALSE(isPlausible(word64 + "b", QString("a").repeated(65))) << "longer than any word";
}

TEST(AutoLearnDiffTest, SentenceStart) {
    struct Case {
        QString text;
        qsizetype position;
        bool expected;
    };
    // The position is that of the word's first letter, and the check looks back from there past
    // opening quotes, brackets and white space. In the last row that leads from 5 to the "o" of
    // "so", which ends no sentence, so the answer is false.
    const Case cases[] = {
        {"Word", 0, true},    {"end. Next", 5, true},  {"end!\t(Next", 6, true}, {"end. \u201CNext", 6, true},
        {"a Next", 2, false}, {"line\nNext", 5, true}, {"a, Next", 3, false},    {"so \"[Next", 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSentenceStart(c.position, c.text), c.expected) << c.text.toStdString();
}

TEST(AutoLearnDiffTest, Candidates) {
    // The first list holds the words the checker knows and the second its suggestions for a
    // misspelling. Since "color" and "colour" are both known, swapping them counts as a choice of
    // words, not a correction.
    const test::FakeSpellChecker checker({"I", "will", "receive", "it", "today", "color", "colour", "nasa",
                                          "the", "met", "bill", "Will", "yesterday", "ok", "left", "use",
                                          "daily"},
                                         {{"recieve", {"receive", "relieve"}}});
    const SystemLexicon lexicon(checker);
    struct Case {
        const char* name;
        QString baseline, edited;
        bool withLexicon;
        QList<Candidate> expected;
    };
    // Rows that share an edit show what decides. Turning "receive" into "recieve" is dropped when
    // the lexicon can see that the new word is wrong, and learned without it. Both bill and Will
    // are known, yet in mid-sentence the capital marks a name; after "ok." it proves nothing. A
    // replaced stretch may differ in word count, as with "get hub", but four words in a row are
    // too many.
    const Case cases[] = {
        {"a misspelling corrected",
         "I will recieve it today",
         "I will receive it today",
         true,
         {{"recieve", "receive"}}},
        {"a known word replaced by a known word", "the color is red", "the colour is red", true, {}},
        {"only the first letter capitalised", "ask jon today", "ask Jon today", true, {}},
        {"capitals inside a word", "my iphone works", "my iPhone works", true, {{"iphone", "iPhone"}}},
        {"a sentence start", "and the end", "and The end", true, {}},
        {"shouting a known word", "at nasa today", "at NASA today", true, {}},
        {"capitals without a lexicon", "at nasa today", "at NASA today", false, {{"nasa", "NASA"}}},
        {"four words replaced", "a bcd efg hij klm z", "a bce efh hik klo z", true, {}},
        {"a correction with a bracket", "call jonh now", "call jo(hn now", true, {}},
        {"digits only", "room 1234 ok", "room 1235 ok", true, {}},
        {"a transposition too short to trust", "teh end", "the end", true, {}},
        {"text appended", "hello world", "hello world and more", true, {}},
        {"the edit misspells the inserted word", "I receive it", "I recieve it", true, {}},
        {"the same edit without a lexicon", "I receive it", "I recieve it", false, {{"receive", "recieve"}}},
        {"a name in mid-sentence", "I met bill yesterday", "I met Will yesterday", true, {{"bill", "Will"}}},
        {"a name at a sentence start", "ok. bill left", "ok. Will left", true, {}},
        {"two words into one", "I use get hub daily", "I use GitHub daily", true, {{"get hub", "GitHub"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(candidates(c.baseline, c.edited, c.withLexicon ? &lexicon : nullptr), c.expected) << c.name;
}

TEST(AutoLearnDiffTest, AnUnavailableSpellCheckerVetoesNothing) {
    // Both words are known, so a working checker would veto this pair, as the Candidates table
    // shows. Switched off, it must not be read as an answer about either word.
    test::FakeSpellChecker checker({"color", "colour"});
    checker.available = false;
    const SystemLexicon lexicon(checker);
    EXPECT_EQ(candidates("the color is red", "the colour is red", &lexicon),
              (QList<Candidate>{{"color", "colour"}}));
}

TEST(AutoLearnDiffTest, AHugeTokenNeverReachesTheEditDistance) {
    // One edit inside a pasted blob would otherwise fill a 50,000 x 50,000 table.
    const QString blob = QString("a").repeated(50'000);
    QString edited = blob;
    // With one letter changed the two blobs no longer match, so they stand as a replaced pair
    // between "see" and "here". At 50,000 letters they are far beyond the 64 that a plausible word
    // may have.
    edited[25'000] = 'b';
    EXPECT_TRUE(candidates("see " + blob + " here", "see " + edited + " here").isEmpty());
}

TEST(AutoLearnDiffTest, WordRuns) {
    // The words must follow one another in the same order; case and the comma after "well" do not
    // matter. An empty run is never found.
    EXPECT_TRUE(wordRun("Good Morning", "well, good morning all"));
    EXPECT_FALSE(wordRun("morning good", "well, good morning all"));
    EXPECT_FALSE(wordRun("good all", "well, good morning all")) << "not contiguous";
    EXPECT_FALSE(wordRun("", "anything"));
    EXPECT_FALSE(wordRun("longer than the text", "text"));
}

TEST(AutoLearnDiffTest, EditDistanceCountsCharacters) {
    EXPECT_EQ(editDistance("", "abc"), 3);
    // Three edits: k becomes s, e becomes i, and g is added.
    EXPECT_EQ(editDistance("kitten", "sitting"), 3);
    EXPECT_EQ(editDistance("e\u0301", ""), 1) << "a combining accent is part of its character";
}

} // namespace
} // namespace lark::AutoLearnDiff
