// Runs against the installed en_US Hunspell dictionary through Enchant.
#include "platform/linux/spell/EnchantSpellChecker.h"

#include "kit/dictionary/AutoLearnDiff.h"
#include "kit/dictionary/SystemLexicon.h"
#include "tests/support/QtPrinters.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace lark {
namespace {

using AutoLearnDiff::Candidate;

class EnchantSpellCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The checker can settle on another language than the one asked for, so the language is
        // checked as well as the dictionary's presence.
        if (!checker.isAvailable() || checker.language() != "en_US") GTEST_SKIP() << "needs hunspell-en-us";
    }

    EnchantSpellChecker checker{QStringLiteral("en_US")};
    // Built from the checker, so it is declared after it.
    SystemLexicon lexicon{checker};
};

TEST_F(EnchantSpellCheckerTest, KnowsWordsAndGuesses) {
    EXPECT_TRUE(checker.isKnown("receive"));
    EXPECT_TRUE(checker.isKnown("don't"));
    EXPECT_FALSE(checker.isKnown("recieve"));
    EXPECT_FALSE(checker.isKnown(""));
    EXPECT_TRUE(checker.suggestions("recieve").contains("receive"));
}

TEST_F(EnchantSpellCheckerTest, AMisspellingCorrectedIsACandidate) {
    EXPECT_EQ(AutoLearnDiff::candidates("I will recieve it today", "I will receive it today", &lexicon),
              (QList<Candidate>{{"recieve", "receive"}}));
}

TEST_F(EnchantSpellCheckerTest, AKnownWordReplacedByAnotherGivesNothing) {
    // Both words are in the dictionary, so this is a change of wording and not a corrected
    // misspelling.
    EXPECT_TRUE(AutoLearnDiff::candidates("we walked home", "we talked home", &lexicon).isEmpty());
}

TEST_F(EnchantSpellCheckerTest, AnEditThatMisspellsTheInsertedWordIsVetoed) {
    // The pair of the first candidate test the other way round: now the inserted word is the
    // unknown one.
    EXPECT_TRUE(
        AutoLearnDiff::candidates("I will receive it today", "I will recieve it today", &lexicon).isEmpty());
}

// The dictionary loads in the background; lookups meanwhile wait for it, and a checker that goes
// before the load has finished leaves it to finish on its own.
TEST(EnchantPreparationTest, LookupsDuringABackgroundLoadGetTheLoadedDictionary) {
    {
        EnchantSpellChecker checker(QStringLiteral("en_US"));
        checker.prepare();
        // Asked straight after prepare, while the load may still be running.
        if (!checker.isAvailable()) GTEST_SKIP() << "needs hunspell-en-us";
        EXPECT_TRUE(checker.isKnown("receive"));
        EXPECT_FALSE(checker.isKnown("recieve"));
        checker.prepare(); // loaded already: nothing more happens
    }
    // A temporary that is gone at the end of this statement, perhaps before its load has finished.
    EnchantSpellChecker(QStringLiteral("en_US")).prepare();
    // Keeps that load from running on into the next tests.
    QThreadPool::globalInstance()->waitForDone();
}

TEST(EnchantLanguageTest, AnUnknownLanguageFallsBackToEnglish) {
    // The language is made up, so the name reported below can only be the fallback's.
    EnchantSpellChecker checker(QStringLiteral("xx_YY"));
    if (!checker.isAvailable()) GTEST_SKIP() << "needs hunspell-en-us";
    EXPECT_EQ(checker.language(), "en_US");
}

} // namespace
} // namespace lark
