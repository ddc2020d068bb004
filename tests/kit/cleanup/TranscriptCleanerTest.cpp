/*
 * Checks the cleaning rules for spoken text one at a time and then together through clean. A rule
 * may leave stray blanks or a detached mark behind, and tidy clears those up, so some tables
 * expect the raw output of a rule and others the output after tidy. Rows that must stay unchanged
 * stand beside rows that change, which marks how far a rule reaches. The rules take a string and
 * return a new one, so a table needs no setup.
 */
#include "kit/cleanup/TranscriptCleaner.h"
#include "kit/cleanup/RulePatterns.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace lark {
namespace {

struct Case {
    const char* name;
    QString input;
    QString expected;
};

// Any callable from string to string fits, so the same loop serves the static rules and the local
// helper that chains two of them. The row's name goes into the message, as a failure is reported
// from this one place for all tables.
void expectEach(const std::function<QString(const QString&)>& rule, std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(rule(c.input), c.expected) << c.name;
}

// removeFillers alone can leave a blank where the filler stood: "Um, hello" becomes " Hello", and
// tidy then makes it "Hello". The order matters, since tidy has to see the gaps the removal
// leaves.
QString fillersTidied(const QString& text) {
    return TranscriptCleaner::tidy(TranscriptCleaner::removeFillers(text));
}

// Going through all() means a pattern added there is covered without a change here. A null result
// stands for a pattern that did not compile, and the message then prints its text.
TEST(RulePatterns, EveryBuiltInPatternCompiles) {
    for (RulePattern pattern : RulePatterns::all())
        EXPECT_NE(RulePatterns::compiled(pattern), nullptr) << RulePatterns::text(pattern).toStdString();
}

// A removed tag is replaced by one blank, and the blanks around it stay: "Hi *door slams* there"
// ends up with three in a row. Parentheses need a sound inside, so "(see above)" stays. Long tags,
// such as six words in parentheses or 61 characters in brackets, are taken as ordinary text, and
// so is a bracket that runs across a line break. Between two dashes the tag goes with the second
// dash, so that a single dash remains.
TEST(TranscriptCleaner, NoiseTags) {
    expectEach(TranscriptCleaner::removeNoiseTags,
               {
                   {"square tag", "[Music] Hello there", "  Hello there"},
                   {"asterisk tag", "Hi *door slams* there", "Hi   there"},
                   {"laughs", "ok (laughs) fine", "ok   fine"},
                   {"clears throat", "(clears throat) so", "  so"},
                   {"dog barking", "(dog barking)", " "},
                   {"not a sound", "(see above)", "(see above)"},
                   {"six words", "(the dog was barking very loudly)", "(the dog was barking very loudly)"},
                   {"61 characters", "[" + QString(61, 'x') + "] a", "[" + QString(61, 'x') + "] a"},
                   {"across a line", "[back\nground] a", "[back\nground] a"},
                   {"between dashes", QString::fromUtf8("Ship it—[noise]—today."),
                    QString::fromUtf8("Ship it—today.")},
                   {"between spaced dashes", QString::fromUtf8("Ship it — *coughs* — today."),
                    QString::fromUtf8("Ship it — today.")},
                   {"sound between dashes", QString::fromUtf8("Ship it–(laughs)–today."),
                    QString::fromUtf8("Ship it–today.")},
                   {"no sound between dashes", QString::fromUtf8("Ship it — (see above) — today."),
                    QString::fromUtf8("Ship it — (see above) — today.")},
                   {"dash on one side only", QString::fromUtf8("Ship it—[noise] today."),
                    QString::fromUtf8("Ship it—  today.")},
               });
    // The two blanks left in front of "Hello" in the first row above are gone once tidy has run.
    EXPECT_EQ(TranscriptCleaner::tidy(TranscriptCleaner::removeNoiseTags("[Music] Hello there")),
              "Hello there");
}

TEST(TranscriptCleaner, FillersAndAsides) {
    expectEach(TranscriptCleaner::removeFillers,
               {
                   {"discourse word keeps comma", "So, um, we left", "So, we left"},
                   {"plain clause", "I was, um, thinking", "I was thinking"},
                   {"sentence start", "Um, hello", " Hello"},
                   {"inside a word", "umbrella drum", "umbrella drum"},
                   {"hyphenated", "um-hum", "um-hum"},
               });
    // After a full stop the next word takes a capital even though the filler had none: "Fine. uh
    // we go" becomes "Fine. We go".
    expectEach(fillersTidied, {
                                  {"start tidied", "Um, hello", "Hello"},
                                  {"after a sentence", "Fine. uh we go", "Fine. We go"},
                              });
    // The aside follows the same comma rule as a filler. When it carries the question mark, the
    // mark goes with it and a full stop closes the sentence: "Nice, you know?" becomes "Nice."
    expectEach(TranscriptCleaner::removeYouKnow,
               {
                   {"aside", "It was fun, you know, and cheap", "It was fun and cheap"},
                   {"discourse word", "Well, you know, it works", "Well, it works"},
                   {"question", "Nice, you know?", "Nice."},
                   {"before a mark", "Fine, you know.", "Fine ."},
               });
    // The raw rule leaves "Fine ." with a blank before the full stop, and tidy pulls the mark back
    // to the word.
    EXPECT_EQ(TranscriptCleaner::tidy(TranscriptCleaner::removeYouKnow("Fine, you know.")), "Fine.");
}

// A removed filler leaves the punctuation the sentence needs, one mark where two would meet, no blank
// after an opening quote and no comma before a dash.
TEST(TranscriptCleaner, FillerRemovalKeepsTheSentencesPunctuation) {
    expectEach(fillersTidied,
               {
                   {"list keeps its commas", "eggs, um, milk, uh, and bread", "eggs, milk, and bread"},
                   {"list before or", "tea, um, coffee, or water", "tea, coffee, or water"},
                   {"filler before a full stop", "So, um. We left", "So. We left"},
                   {"filler before a question mark", "Right, uh? Sure", "Right? Sure"},
                   {"opening quote", QString::fromUtf8("She said, “Um, hello,” and left."),
                    QString::fromUtf8("She said, “Hello,” and left.")},
                   {"opening straight quote", "He said \"uh, fine\" then", "He said \"fine\" then"},
                   {"no list", "When I got home, um, the door was open", "When I got home the door was open"},
                   {"filler before a dash", QString::fromUtf8("Well, um—well we left."),
                    QString::fromUtf8("Well—well we left.")},
                   {"filler before a spaced dash", QString::fromUtf8("So, uh — we left."),
                    QString::fromUtf8("So — we left.")},
                   {"filler without a comma before a dash", QString::fromUtf8("I said um—no."),
                    QString::fromUtf8("I said—no.")},
               });
}

// A filler between two dashes leaves the first dash, with its own spacing.
TEST(TranscriptCleaner, FillerBetweenDashesLeavesOneDash) {
    // The second dash disappears with the blanks around it. In the mixed row the first dash is
    // unspaced, so "it—um – today" closes up to "it—today" although the second had blanks. With a
    // dash on one side only there is no pair to merge, and the blank after the filler remains.
    expectEach(
        fillersTidied,
        {
            {"em dashes", QString::fromUtf8("Ship it—um—today."), QString::fromUtf8("Ship it—today.")},
            {"en dashes", QString::fromUtf8("Ship it–uh–today."), QString::fromUtf8("Ship it–today.")},
            {"spaced em dashes", QString::fromUtf8("Ship it — um — today."),
             QString::fromUtf8("Ship it — today.")},
            {"spaced double hyphens", "Ship it -- erm -- today.", "Ship it -- today."},
            {"spaced hyphens", "Ship it - um - today.", "Ship it - today."},
            {"mixed dashes", QString::fromUtf8("Ship it—um – today."), QString::fromUtf8("Ship it—today.")},
            {"comma after the filler", QString::fromUtf8("Ship it — um, — today."),
             QString::fromUtf8("Ship it — today.")},
            {"dash on one side only", QString::fromUtf8("Ship it—um today."),
             QString::fromUtf8("Ship it— today.")},
        });
}

TEST(TranscriptCleaner, WordFragments) {
    expectEach(TranscriptCleaner::repairWordFragments,
               {
                   {"spaced stammer", "I w- went home", "I went home"},
                   {"capital stammer", "Th- the end", "The end"},
                   {"unspaced stammer", "I w-went home", "I went home"},
                   {"prefix", "pre- prepare", "pre- prepare"},
                   {"co-op", "a co-op", "a co-op"},
                   {"e-mail", "send an e-mail", "send an e-mail"},
                   {"no-nonsense", "a no-nonsense approach", "a no-nonsense approach"},
                   {"t-test", "a t-test", "a t-test"},
                   {"the t-test", "run the t-test now", "run the t-test now"},
                   {"yo-yos", "two yo-yos", "two yo-yos"},
                   {"repeated stammers", "I w- w- went", "I went"},
               });
}

// A single dot before a digit is a decimal point, so ".5 percent" keeps it and "rose by .5" keeps
// the blank in front. Two dots are no decimal point, so "..5 more" loses both. Text made of marks
// alone comes out empty. Line breaks are not folded like blanks, which would otherwise join
// paragraphs.
TEST(TranscriptCleaner, Tidy) {
    expectEach(TranscriptCleaner::tidy,
               {
                   {"spaces before marks", "Hello ,  world !", "Hello, world!"},
                   {"leading marks", ", . Hello", "Hello"},
                   {"decimal point", ".5 percent", ".5 percent"},
                   {"space before a decimal", "rose by .5 today", "rose by .5 today"},
                   {"doubled commas", "a,, b", "a, b"},
                   {"leading ellipsis", "...and then", "and then"},
                   {"leading two dots", "..5 more", "5 more"},
                   {"only dots", "...", ""},
                   {"line breaks stay", "one\n\ntwo", "one\n\ntwo"},
               });
}

TEST(TranscriptCleaner, SplitParagraphs) {
    struct SplitCase {
        const char* name;
        QString input;
        // A list, since one input gives several pieces; this is why the shared row type does not
        // fit.
        QStringList expected;
    } cases[] = {
        {"after a sentence", "First point. New paragraph. Second point.", {"First point.", "Second point."}},
        {"at the start", "New paragraph hello", {"", "hello"}},
        {"at the end", "Done. New paragraph.", {"Done.", ""}},
        {"hyphenated, after a quote",
         QString::fromUtf8("He left.” new-paragraph Then"),
         {QString::fromUtf8("He left.”"), "Then"}},
        {"inside a sentence", "I need a new paragraph here", {"I need a new paragraph here"}},
        {"untouched", "  no command \n", {"  no command \n"}},
        {"empty pieces between", "A. New paragraph. New paragraph. B", {"A.", "B"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(TranscriptCleaner::splitParagraphs(c.input), c.expected) << c.name;
}

// One sentence holds a tag, a filler, a stammer, a blank before a comma and an aside, so the
// result is right only if the rules work on each other's leftovers. With false as the second
// argument the tag still goes, along with the blanks it leaves, but "um" and "w- went" stay as
// spoken.
TEST(TranscriptCleaner, CleanRunsTheStepsInOrder) {
    EXPECT_EQ(TranscriptCleaner::clean("[noise] um, I w- went home , you know.", true), "I went home.");
    EXPECT_EQ(TranscriptCleaner::clean("[noise] um, I w- went home", false), "um, I w- went home");
}

} // namespace
} // namespace lark
