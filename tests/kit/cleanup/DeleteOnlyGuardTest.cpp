/*
 * Checks the CleanupLLM functions that judge and repair a cleaned transcript. deleteOnlyGuard
 * gives the verdict on a transcript and the reply offered for it; guardWords, sentences,
 * dropsWholeSentence and swearCount are tested separately as the text analysis such a verdict
 * needs, and restoreCapitals as a repair of the reply's capitals. Nothing is shared between the
 * tests, so their order doesn't matter. The tables are walked with EXPECT_EQ, which lets the loop
 * go on after a mismatch, so the row's name is streamed to tell which one failed.
 */
#include "kit/cleanup/DeleteOnlyGuard.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

// One verdict: accepted is what the guard must return when output is offered as the cleaned form
// of input.
struct GuardCase {
    const char* name;
    QString input;
    QString output;
    bool accepted;
};

TEST(DeleteOnlyGuard, EdgeCases) {
    // The growth rows pin the limit from both sides: "alpha bravo" has 11 characters, so 19 pass
    // and 20 fail. The emoji row adds eight thumbs with a skin tone, which are 32 UTF-16 units but
    // 8 visible characters; counting with QString::size() would refuse it.
    const GuardCase cases[] = {
        {"unchanged", "So I went home.", "So I went home.", true},
        {"doubled word across a comma", "Is, is alpha scared?", "Is alpha scared?", true},
        {"restart removed", "I think we- we should go now.", "We should go now.", true},
        {"adds a word", "We should go.", "We really should go.", false},
        {"replaces a word", "We should go.", "We must go.", false},
        {"swaps two words", "alpha bravo charlie", "bravo alpha charlie", false},
        {"empty", "alpha bravo", "", false},
        {"punctuation only", "alpha bravo", "...!", false},
        {"9 characters longer", "alpha bravo", "alpha bravo!!!!!!!!!", false},
        {"8 characters longer", "alpha bravo", "alpha bravo!!!!!!!!", true},
        {"growth counted in user-perceived characters", "alpha bravo",
         "alpha bravo" + QString::fromUtf8("\U0001F44D\U0001F3FD").repeated(8), true},
        {"drops trailing I don't know", "We could go there, I don't know.", "We could go there.", false},
        {"drops trailing never mind", "Call alpha today, never mind.", "Call alpha today.", true},
        {"drops trailing scratch that", "Call alpha today scratch that", "Call alpha today", true},
        {"last word found again at the end", "alpha bravo alpha", "alpha", true},
        {"last word not found again", "alpha bravo alpha", "alpha bravo", false},
        {"drops a complete middle sentence", "Alpha bravo charlie. I didn't save it. Delta echo.",
         "Alpha bravo charlie. Delta echo.", false},
        {"drops a two-word sentence", "Alpha bravo charlie. Save it. Delta echo foxtrot.",
         "Alpha bravo charlie. Delta echo foxtrot.", true},
        {"drops a fragment ending in a dash", "I was going to— Alpha bravo charlie.", "Alpha bravo charlie.",
         true},
        {"drops a fragment ending in an ellipsis", "So we might... Alpha bravo charlie.",
         "Alpha bravo charlie.", true},
        {"drops a sentence before scratch that", "Alpha bravo charlie. Scratch that. Delta echo foxtrot.",
         "Delta echo foxtrot.", true},
        {"drops a last sentence without an end mark", "Alpha bravo charlie. Alpha bravo charlie",
         "Alpha bravo charlie.", false},
        {"drops a two-word last sentence without an end mark", "Alpha bravo charlie. bravo charlie",
         "Alpha bravo charlie.", true},
        {"deletes a swear word", "I am so damn tired today", "I am so tired today", false},
        {"deletes a word beginning with a stem", "the damnation scene was long", "the scene was long", false},
        {"drops one of two swear words", "damn, damn it all", "damn it all", false},
        {"typographic apostrophe splits", QString::fromUtf8("I don\u2019t know"), "I don t know", true},
        {"straight apostrophe joins", "I don't know", "I don t know", false},
        {"case differences are not changes", "Alpha Bravo", "alpha bravo", true},
        {"a dropped trailing number is a dropped word", "call 555 1234", "call 555", false},
    };
    for (const GuardCase& c : cases)
        EXPECT_EQ(CleanupLLM::deleteOnlyGuard(c.input, c.output), c.accepted) << c.name;
}

TEST(DeleteOnlyGuard, GuardWords) {
    const struct {
        const char* name;
        QString text;
        QStringList words;
    } cases[] = {
        {"lower-cased", "Alpha BRAVO", {"alpha", "bravo"}},
        {"straight apostrophe inside a word", "don't", {"don't"}},
        {"typographic apostrophe separates", QString::fromUtf8("don\u2019t"), {"don", "t"}},
        {"punctuation separates and empty runs go", "--alpha,,bravo!", {"alpha", "bravo"}},
        {"numbers", "route 66", {"route", "66"}},
        {"letters of other scripts",
         QString::fromUtf8("caf\u00e9 \u043c\u0438\u0440"),
         {QString::fromUtf8("caf\u00e9"), QString::fromUtf8("\u043c\u0438\u0440")}},
        {"combining marks stay with their letter",
         QString::fromUtf8("cafe\u0301 bar"),
         {QString::fromUtf8("cafe\u0301"), "bar"}},
        {"nothing", " ... ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanupLLM::guardWords(c.text), c.words) << c.name;
}

// A full stop ends a sentence only before white space or at the end, so "1.5" stays whole and
// "e.g." splits after its second dot. Dashes split without any space. Only spaces and tabs are
// trimmed, so a line break survives at the front of the next piece.
TEST(DeleteOnlyGuard, Sentences) {
    const struct {
        const char* name;
        QString text;
        QStringList pieces;
    } cases[] = {
        {"ellipsis splits after its third dot", "Wait... then go", {"Wait...", "then go"}},
        {"em dash splits",
         QString::fromUtf8("alpha\u2014bravo"),
         {QString::fromUtf8("alpha\u2014"), "bravo"}},
        {"abbreviation splits after the second dot", "e.g. this", {"e.g.", "this"}},
        {"double hyphen", "alpha--bravo", {"alpha--", "bravo"}},
        {"sentence ends need white space", "Version 1.5 works. Yes!", {"Version 1.5 works.", "Yes!"}},
        {"line breaks split and stay", "Alpha.\nBravo", {"Alpha.", "\nBravo"}},
        {"spaces and tabs trimmed", " \tAlpha! \t Bravo? ", {"Alpha!", "Bravo?"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanupLLM::sentences(c.text), c.pieces) << c.name;
}

TEST(DeleteOnlyGuard, DropsWholeSentence) {
    const struct {
        const char* name;
        QString input;
        // Zero-based positions of the surviving words, counted through the whole input. In "Call
        // alpha now. Strike that. Call bravo now." the set {5, 6, 7} keeps the last sentence.
        QSet<qsizetype> kept;
        bool drops;
    } cases[] = {
        {"nothing kept of a complete sentence", "He said \"alpha bravo.\"", {}, true},
        {"one word kept", "He said \"alpha bravo.\"", {3}, false},
        {"sentence cut off by an ellipsis inside quotes", "He said \"alpha bravo...\"", {}, false},
        {"retraction in the sentence itself", "Never mind the alpha.", {}, false},
        {"retraction in the next sentence", "Call alpha now. Strike that. Call bravo now.", {5, 6, 7}, false},
        {"retraction two sentences later",
         "Call alpha now. Call bravo. Strike that. Call charlie now.",
         {3, 4, 7, 8, 9},
         true},
        {"no sentences", "  ", {}, false},
    };
    // A retraction excuses only its own sentence and the one directly before it. With {3, 4, 7, 8,
    // 9} kept, "Call alpha now." is lost while "Call bravo." stands between it and "Strike that.",
    // so the result is true.
    for (const auto& c : cases)
        EXPECT_EQ(CleanupLLM::dropsWholeSentence(c.input, c.kept), c.drops) << c.name;
}

TEST(DeleteOnlyGuard, SwearCount) {
    // Four of the six words count; "alpha" and "scrap" don't, so a swear word inside a longer
    // harmless word must not be enough.
    EXPECT_EQ(CleanupLLM::swearCount({"goddamn", "bullshit", "alpha", "wtf", "pissed", "scrap"}), 4);
    EXPECT_EQ(CleanupLLM::swearCount({}), 0);
}

TEST(DeleteOnlyGuard, RestoreCapitals) {
    const struct {
        const char* name;
        QString input;
        QString output;
        // The capitals come from the input: a sentence start is raised only where the input had it
        // raised, so an input that begins in lower case leaves the output alone, and so does a
        // name written in lower case after a full stop.
        QString restored;
    } cases[] = {
        {"unchanged", "Alpha bravo. Charlie delta.", "Alpha bravo. Charlie delta.",
         "Alpha bravo. Charlie delta."},
        {"first letter and sentence starts", "Alpha bravo. Charlie delta.", "alpha bravo. charlie delta.",
         "Alpha bravo. Charlie delta."},
        {"first letter after punctuation", "\"Alpha bravo\"", "\"alpha\"", "\"Alpha\""},
        {"lower-case input start stays", "alpha bravo", "alpha", "alpha"},
        {"a word the input keeps lower after a period", "Buy it. eBay has it. Alpha bravo.",
         "buy it. eBay has it. alpha bravo.", "Buy it. eBay has it. Alpha bravo."},
        {"no letters", "123", "123", "123"},
        {"non-ASCII", QString::fromUtf8("\u00c9t\u00e9 fini. \u00c9cole."),
         QString::fromUtf8("\u00e9t\u00e9 fini. \u00e9cole."),
         QString::fromUtf8("\u00c9t\u00e9 fini. \u00c9cole.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanupLLM::restoreCapitals(c.input, c.output), c.restored) << c.name;
}

} // namespace
} // namespace lark
