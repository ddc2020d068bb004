/*
 * Checks how corrections the user makes to dictated text become dictionary entries. A pair is only
 * noted at its first sighting and added at its second, with a status text for the user; pairs
 * already known or learned before give none. The fixture's LearnedCorrections works on the same
 * vocabulary and learning stores that the tests inspect. The last test puts a real
 * AutoLearnWatcher in front, so the candidates come from edits in a text field.
 */
#include "app/controller/LearnedCorrections.h"

#include "app/controller/AutoLearnWatcher.h"
#include "kit/dictionary/SystemLexicon.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/FakeSpellChecker.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;
using namespace std::chrono_literals;

namespace {

// Both stores and the list of debug lines are declared before the object that uses them, so they
// outlive it.
class LearnedCorrectionsTest : public ::testing::Test {
protected:
    TempFolder folder;
    VocabularyStore vocabulary{folder.path(), nullptr};
    AutoLearnStore autoLearn{folder.path()};
    QStringList debugLines;
    LearnedCorrections learned{vocabulary, autoLearn, [this](const QString& line) { debugLines << line; }};
};

TEST_F(LearnedCorrectionsTest, SecondSightingAddsTheMisspellingToTheEntryOfTheCorrectWord) {
    const VocabularyEntry the{QUuid::createUuid(), "the", {"da"}};
    vocabulary.add(the);

    EXPECT_EQ(learned.handle({{"Teh", "the"}}), std::nullopt);
    EXPECT_EQ(debugLines, QStringList({"autolearn: first sighting of “Teh” → “the”, not added yet"}));
    EXPECT_EQ(vocabulary.entries(), QList<VocabularyEntry>({the}));

    // Sightings are counted regardless of letter case.
    EXPECT_EQ(learned.handle({{"teh", "the"}}), "Added to dictionary: “teh” → “the”");
    ASSERT_EQ(vocabulary.entries().size(), 1);
    EXPECT_EQ(vocabulary.entries()[0].id, the.id);
    EXPECT_EQ(vocabulary.entries()[0].misspellings, QStringList({"da", "teh"}));
    EXPECT_TRUE(autoLearn.wasAutoAdded("TEH", "the"));

    // Learned once, never again, even after the user removed it from the dictionary.
    vocabulary.remove({the.id});
    EXPECT_EQ(learned.handle({{"teh", "the"}}), std::nullopt);
    EXPECT_EQ(learned.handle({{"teh", "the"}}), std::nullopt);
    EXPECT_TRUE(vocabulary.entries().isEmpty());
}

TEST_F(LearnedCorrectionsTest, CorrectWordWithoutAnEntryGetsANewOne) {
    learned.handle({{"Jon", "John"}});
    EXPECT_EQ(learned.handle({{"jon", "John"}}), "Added to dictionary: “jon” → “John”");
    ASSERT_EQ(vocabulary.entries().size(), 1);
    EXPECT_FALSE(vocabulary.entries()[0].id.isNull());
    EXPECT_EQ(vocabulary.entries()[0].correct, "John");
    EXPECT_EQ(vocabulary.entries()[0].misspellings, QStringList({"jon"}));
}

// Letter case is ignored on both sides of the pair. Skipping must leave nothing pending, or a
// known pair would be counted as new.
TEST_F(LearnedCorrectionsTest, PairAlreadyInTheDictionaryIsSkippedWithoutASighting) {
    vocabulary.add({QUuid::createUuid(), "Kubernetes", {"cooper netties"}});
    EXPECT_EQ(learned.handle({{"Cooper Netties", "kubernetes"}}), std::nullopt);
    EXPECT_TRUE(autoLearn.pending().isEmpty());
    EXPECT_TRUE(debugLines.isEmpty());
}

TEST_F(LearnedCorrectionsTest, SeveralAddedCorrectionsShareOneStatus) {
    // All three pairs get their first sighting here. "wierd" isn't seen again, so it stays out of
    // both the status and the dictionary.
    learned.handle({{"recieve", "receive"}, {"adress", "address"}, {"wierd", "weird"}});
    EXPECT_EQ(learned.handle({{"recieve", "receive"}, {"adress", "address"}}),
              "Added to dictionary: “recieve” → “receive”, “adress” → “address”");
    EXPECT_EQ(vocabulary.entries().size(), 2);
}

// The spell checker's list has "receive" but not "recieve", so the edit goes from an unknown word
// to a known one.
TEST_F(LearnedCorrectionsTest, SameCorrectionInTwoDictationsIsLearned) {
    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakeSpellChecker spelling{{"Please", "receive", "the", "parcel"}};
    SystemLexicon lexicon{spelling};
    FakeTimers timers;
    AutoLearnWatcher watcher{accessibility, workspace, lexicon, timers, nullptr};
    QStringList statuses;
    watcher.onCandidates = [&](const AutoLearnWatcher::Candidates& candidates,
                               const std::optional<QString>&) {
        if (const std::optional<QString> status = learned.handle(candidates)) statuses << *status;
    };

    // Each round is a new field with the same mistake, corrected a second after watching begins.
    // The fake timers then jump 70 seconds ahead without real waiting. The first round gives only
    // the debug line, the second the status.
    for (int dictation = 0; dictation < 2; ++dictation) {
        auto field = FakeAccessibility::textField("Please recieve the parcel.");
        watcher.watch(FakeAccessibility::handle(field), "Please recieve the parcel.");
        timers.advance(1s);
        field->value = "Please receive the parcel.";
        timers.advance(70s);
        // The diffs run in the background; their candidates come back through the event loop.
        ASSERT_TRUE(runEventLoopUntil([&] { return !watcher.isDiffing(); }, 10s));
    }
    EXPECT_EQ(statuses, QStringList({"Added to dictionary: “recieve” → “receive”"}));
    EXPECT_EQ(debugLines, QStringList({"autolearn: first sighting of “recieve” → “receive”, not added yet"}));
}

} // namespace
