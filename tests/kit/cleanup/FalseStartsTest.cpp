/*
 * Feeds short spoken sentences through the static functions of TranscriptCleaner that cut
 * abandoned beginnings and settle dashes after broken-off words, and compares the whole resulting
 * string. Most tests are tables: a row holds a name, an input and the exact output, and a loop
 * runs the function under test on it. The rows come in near pairs, one input that is cut and a
 * close neighbour that has to stay, so a loosened or tightened rule shows up on one side or the
 * other. The last two tests look beneath that, at the cut-off decision itself and at the word
 * lists. No state is shared, so the order of the tests does not matter.
 */
#include "kit/cleanup/TranscriptCleaner.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

struct Case {
    // Streamed into the failure message, because the loop's line number alone would not tell which
    // row failed.
    const char* name;
    QString input;
    QString expected;
};

TEST(FalseStarts, Restarts) {
    const Case cases[] = {
        {"em dash", QString::fromUtf8("I went — I went to the store"), "I went to the store"},
        {"hyphen, other case", "I went- i went home", "I went home"},
        {"comma", "We should, we should leave", "We should leave"},
        {"single word with comma", "go, go", "go, go"},
        {"placeholder", "get the thing, get the hammer", "get the hammer"},
        {"placeholder before a number", "give me the one, give me the two",
         "give me the one, give me the two"},
        {"one application, every restart", "go home, go home, go home", "go home"},
        {"doubled I", "I, I think so", "I think so"},
        {"doubled article", "The, the dog", "The dog"},
        {"it after a verb", "I like it, it is great", "I like it, it is great"},
        {"it after a subordinator", "because it, it was late", "because it was late"},
        {"it at a start", "It, it works", "It works"},
        {"auxiliary mid-sentence", "What it is, is a problem", "What it is, is a problem"},
        {"auxiliary at a start", "Is, is it working?", "Is it working?"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run reports
    // each row that fails.
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptCleaner::removeFalseStarts(c.input), c.expected) << c.name;
}

// The repetition that stays takes over the capital of the sentence's first word.
TEST(FalseStarts, RestartAtASentenceStartKeepsTheCapital) {
    // The cut removes the first run together with its capital: "We should, we should leave" would
    // become "we should leave" unless the capital moved over. A run that begins lower case hands
    // on nothing.
    const Case cases[] = {
        {"dash", "It's a- it's a really good idea.", "It's a really good idea."},
        {"comma", "We should, we should leave", "We should leave"},
        {"placeholder", "Get the thing, get the hammer", "Get the hammer"},
        {"after a sentence", "Sure. It's a- it's a deal.", "Sure. It's a deal."},
        {"each sentence", "So we- so we left. Then we, then we ate.", "So we left. Then we ate."},
        {"inside a sentence", "and we should, we should leave", "and we should leave"},
        {"lower case at the start stays", "we should, we should leave", "we should leave"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptCleaner::removeFalseStarts(c.input), c.expected) << c.name;
}

// A hyphen with a word character directly on both sides belongs to the word.
TEST(FalseStarts, HyphenatedRepeatsStayWhole) {
    // In "so--so what" each hyphen has another hyphen on one side, so neither is part of a word
    // and the restart is cut to "so what". "50-50" has digits on both sides, which count as word
    // characters.
    const Case cases[] = {
        {"so-so", "a so-so film", "a so-so film"},
        {"50-50", "a 50-50 chance", "a 50-50 chance"},
        {"2-2", "the score was 2-2", "the score was 2-2"},
        {"no-no", "a no-no", "a no-no"},
        {"spaced hyphen still cuts", "I went - I went home", "I went home"},
        {"double hyphen still cuts", "so--so what", "so what"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptCleaner::removeFalseStarts(c.input), c.expected) << c.name;
}

TEST(FalseStarts, CutoffDashes) {
    struct DashCase {
        const char* name;
        QString input;
        // When false, the broken-off word stays and just its dash is settled; when true, the word
        // may be removed as well.
        bool deleteFragments;
        QString expected;
    } cases[] = {
        {"restart at the start", "we- we should go", true, "We should go"},
        {"new sentence", "I think we- We should go", true, "I think. We should go"},
        {"not a clause opener", "The weather is- We should go inside", true,
         QString::fromUtf8("The weather is— We should go inside")},
        {"em dash without deleting", "well- I think", false, QString::fromUtf8("well— I think")},
        {"opener deleted", "well- I think", true, "I think"},
        {"space before the dash", "well -- I think", false, "well -- I think"},
        {"e-mail", "send an e-mail now", false, "send an e-mail now"},
        {"trailing dash", "I was going to-", false, "I was going to"},
        {"trailing dash deleting", "I was going to-", true, "I was going to"},
        {"after a connector", "and so- we left", true, "and we left"},
        {"twin prepositions", "put it in- on the table", true, "put it on the table"},
    };
    for (const DashCase& c : cases)
        EXPECT_EQ(TranscriptCleaner::tidyCutoffDashes(c.input, c.deleteFragments), c.expected) << c.name;
}

TEST(FalseStarts, IsCutOff) {
    const QString text = "so I- I left";
    EXPECT_TRUE(TranscriptCleaner::isCutOff(text, 3, 4, 5)); // pronoun before a pronoun
    const QString plain = "the weather is- nice";
    EXPECT_FALSE(TranscriptCleaner::isCutOff(plain, 12, 14, 15));
    EXPECT_TRUE(TranscriptCleaner::isCutOff(QString::fromUtf8("“The- dog"), 1, 4, 5));
}

TEST(FalseStarts, WordListsHaveTheirSizes) {
    // These counts are exact, so adding or dropping a word in a list means changing its number
    // here too.
    EXPECT_EQ(TranscriptCleaner::doubledWords().size(), 77);
    EXPECT_EQ(TranscriptCleaner::auxiliaries().size(), 33);
    EXPECT_TRUE(TranscriptCleaner::auxiliaries().contains("isn't"));
    EXPECT_FALSE(TranscriptCleaner::auxiliaries().contains("this"));
    EXPECT_EQ(TranscriptCleaner::clauseOpeners().size(), 61);
    EXPECT_EQ(TranscriptCleaner::noiseWords().size(), 97);
}

} // namespace
} // namespace lark
