/*
 * Checks how a user's dictionary is applied to text, in two passes. The phrase pass looks for the
 * listed misspellings as literal whole words; the token pass joins neighbouring words and compares
 * them by a normalized key, so it also finds splittings that nobody listed. The tests take the key
 * and the tokens first, then each pass on its own, and finally both in sequence. They also cover
 * what happens when the dictionary changes between calls, because work done for one dictionary
 * must not leak into the next.
 */
#include "kit/cleanup/VocabularyCorrector.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

// Each call makes a new id, so two entries with the same words are still different entries.
VocabularyEntry entry(const QString& correct, const QStringList& misspellings = {}) {
    return {QUuid::createUuid(), correct, misspellings};
}

struct Case {
    const char* name;
    QList<VocabularyEntry> entries;
    QString input;
    QString expected;
};

// Case and hyphens drop out, and a number beside letters is spelled out: "Win10" becomes "winten",
// the same key as the spoken "win ten" joined together. Digits with no letters around them stay
// digits, so "100" is not turned into words.
TEST(VocabularyCorrector, NormalizedKeys) {
    const std::pair<QString, QString> cases[] = {
        {"Win10", "winten"}, {"3D", "threed"}, {"GPT-4o", "gptfouro"}, {"e-mail", "email"}, {"100", "100"},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(VocabularyCorrector::normalizedKey(text), key) << text.toStdString();
}

TEST(VocabularyCorrector, TokensAreCoresOfWhitespaceRuns) {
    const QString text = "(hello), -- co-op!";
    const QList<VocabularyCorrector::CoreToken> tokens = VocabularyCorrector::tokenize(text);
    // ASSERT, because the lines below index into the list. The run "--" has no letters or digits
    // and so gives no token, which leaves two.
    ASSERT_EQ(tokens.size(), 2);
    // start and end are offsets into the original text, with end one past the last character:
    // "hello" runs from 1 to 6, without the bracket and comma around it.
    EXPECT_EQ(text.mid(tokens[0].start, tokens[0].end - tokens[0].start), "hello");
    EXPECT_EQ(tokens[1].key, "coop");
}

// Misspellings and replacements are plain text: ".*" matches no other words, and "$5" is inserted
// as it stands instead of naming a capture group. Entries run in list order on the text so far, so
// "alpha" becomes "beta" and the next entry turns that into "gamma". An entry whose spelling is
// blank, or differs from its misspelling in case alone, does nothing in this pass.
TEST(VocabularyCorrector, Phrases) {
    const Case cases[] = {
        {"spaced misspelling", {entry("OpenAI", {"open AI"})}, "I use Open AI daily", "I use OpenAI daily"},
        {"capital adapts lowercase spelling",
         {entry("kubectl", {"cube cuttle"})},
         "Cube cuttle works",
         "Kubectl works"},
        {"lowercase stays", {entry("kubectl", {"cube cuttle"})}, "use cube cuttle", "use kubectl"},
        {"straight matches curly",
         {entry("do not", {"don't"})},
         QString::fromUtf8("I don’t know"),
         "I do not know"},
        {"curly matches straight",
         {entry("do not", {QString::fromUtf8("don’t")})},
         "I don't know",
         "I do not know"},
        {"whole words only", {entry("OpenAI", {"open AI"})}, "reopen AI now", "reopen AI now"},
        {"metacharacters are literal",
         {entry("C++", {"c plus plus (lang)"})},
         "c plus plus (lang) rocks",
         "C++ rocks"},
        {"pattern text in a misspelling", {entry("X", {".*"})}, "anything here", "anything here"},
        {"template characters inserted literally",
         {entry("$5 C:\\", {"five bucks"})},
         "costs five bucks",
         "costs $5 C:\\"},
        {"same ignoring case is skipped", {entry("iPhone", {"iphone"})}, "my iphone", "my iphone"},
        {"empty correct is skipped", {entry("  ", {"foo"})}, "foo", "foo"},
        {"earlier entries first", {entry("beta", {"alpha"}), entry("gamma", {"beta"})}, "alpha", "gamma"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VocabularyCorrector::applyPhrases(c.entries, c.input), c.expected) << c.name;
}

// A misspelling is tried only on a paragraph that holds one of its words: the words are compared as
// the case-insensitive match compares them, and a replacement can bring the word a later one needs.
TEST(VocabularyCorrector, PhrasesAreFoundByTheirWords) {
    // Case folding can change the length of a word: "ß" folds to "ss" and the ligature "ﬁ" to
    // "fi", so a lookup by plain lower case would skip those paragraphs. "x ray" and "x beam"
    // share "x", and the second must still be found. "++" has no word to look for and has to be
    // tried anyway. In the last row the first entry has used up "a", so the second finds nothing.
    const Case cases[] = {
        {"case folded to more letters", {entry("Road", {"straße"})}, "the STRASSE here", "the Road here"},
        {"a ligature", {entry("file", {QString::fromUtf8("ﬁle")})}, "FILE", "File"},
        {"the rarer word of two", {entry("Alpha", {"x ray"}), entry("Beta", {"x beam"})}, "x beam", "Beta"},
        {"no word characters", {entry("plus", {"++"})}, "a ++ b", "a plus b"},
        {"a word brought by a replacement",
         {entry("quick brown", {"fast"}), entry("Fox", {"brown"})},
         "fast",
         "quick Fox"},
        {"a word taken away by a replacement", {entry("b", {"a"}), entry("C", {"a"})}, "a", "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VocabularyCorrector::applyPhrases(c.entries, c.input), c.expected) << c.name;
}

TEST(VocabularyCorrector, AChangedDictionaryIsMadeReadyAgain) {
    QList<VocabularyEntry> entries{entry("OpenAI", {"open AI"}), entry("kubectl", {"cube cuttle"})};
    EXPECT_EQ(VocabularyCorrector::applyPhrases(entries, "open AI and cube cuttle"), "OpenAI and kubectl");
    // A copy with its own contents: the changes to entries below do not reach it.
    const QList<VocabularyEntry> before = entries;
    // The entry keeps its id while its words change, so comparing ids alone would not notice that
    // the dictionary is a different one.
    entries[0].misspellings = {"open eye"};
    entries.removeLast();
    EXPECT_EQ(VocabularyCorrector::applyPhrases(entries, "open AI and open eye, cube cuttle"),
              "open AI and OpenAI, cube cuttle");
    // Going back to the earlier dictionary must give its corrections again, not those prepared for
    // the call just before.
    EXPECT_EQ(VocabularyCorrector::applyPhrases(before, "open AI and cube cuttle"), "OpenAI and kubectl");
}

// "open ai" joins to the key "openai" and so matches without a listed misspelling. Punctuation, a
// line break or a paragraph separator between the words prevents joining. The key "ai" is too
// short to be matched, as "a i" would turn up by chance. When two entries share a key, the first
// in the list wins. A word that is already right does not block its neighbour: "GitHub" stays and
// the "hub" after it is still corrected.
TEST(VocabularyCorrector, Tokens) {
    const Case cases[] = {
        {"spaced", {entry("OpenAI", {"open AI"})}, "try open ai now", "try OpenAI now"},
        {"hyphenated", {entry("OpenAI")}, "Open-AI rocks", "OpenAI rocks"},
        {"punctuation between", {entry("OpenAI")}, "open, ai", "open, ai"},
        {"two-letter key", {entry("AI", {"a eye"})}, "a i", "a i"},
        {"earlier entry wins", {entry("OpenAI"), entry("Open-Ai")}, "open ai", "OpenAI"},
        {"empty dictionary", {}, "open ai", "open ai"},
        {"already correct, shorter window tried",
         {entry("GitHub"), entry("hubcap", {"hub"})},
         "GitHub hub",
         "GitHub hubcap"},
        {"number words", {entry("Windows 10")}, "windows ten is old", "Windows 10 is old"},
        {"across a line break", {entry("OpenAI")}, "we use open\nai today", "we use open\nai today"},
        {"across a paragraph separator",
         {entry("OpenAI")},
         QString("open") + QChar(0x2029) + "ai",
         QString("open") + QChar(0x2029) + "ai"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VocabularyCorrector::applyTokens(c.entries, c.input), c.expected) << c.name;
}

// The first argument is the text found, the second the spelling to insert. A capital first letter
// raises the first letter of the spelling and nothing more, so "OPEN" does not turn "OpenAI" into
// capitals, and a lower-case find leaves the spelling as it is.
TEST(VocabularyCorrector, MatchCase) {
    EXPECT_EQ(VocabularyCorrector::matchCase("Cube", "kubectl"), "Kubectl");
    EXPECT_EQ(VocabularyCorrector::matchCase("cube", "kubectl"), "kubectl");
    EXPECT_EQ(VocabularyCorrector::matchCase("OPEN", "OpenAI"), "OpenAI");
}

// Each pass has something to do here: "Cube cuttle" is a listed misspelling, while "open ai" is
// not listed and is caught by its key. apply takes the text first, unlike the two passes, which
// take the entries first.
TEST(VocabularyCorrector, ApplyRunsPhrasesThenTokens) {
    const QList<VocabularyEntry> entries{entry("kubectl", {"cube cuttle"}), entry("OpenAI")};
    EXPECT_EQ(VocabularyCorrector::apply("Cube cuttle and open ai", entries), "Kubectl and OpenAI");
}

} // namespace
} // namespace lark
