/*
 * Tests the regular expression wrapper: compiling, finding matches, replacing and escaping.
 * Compiling gives nothing for a malformed pattern, so its result has to be checked before use.
 * Matches hold positions in UTF-16 units, and captured() is handed the text again to cut a group
 * out of it. A search that exceeds its time limit acts as if nothing matched, and one compiled
 * pattern may be used by several threads at once.
 */
#include "kit/text/Regex.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <thread>

namespace lark {
namespace {

TEST(Regex, APatternThatDoesNotCompileGivesNothing) {
    EXPECT_FALSE(Regex::compile("(unclosed"));
    EXPECT_FALSE(Regex::compile("[a-"));
    EXPECT_TRUE(Regex::compile("(?<![\\w-])um+"));
}

TEST(Regex, MatchesReportEveryGroupAndWhetherItTookPart) {
    const auto regex = Regex::compile("(,)?[ \\t]*(um)(,)?");
    ASSERT_TRUE(regex);
    const QString text = "a, um b um, c";
    const QList<RegexMatch> found = regex->matches(text);
    // The first match is ", um" at 1, with only the comma before it; the second is " um," at 7,
    // with only the comma after it.
    ASSERT_EQ(found.size(), 2);
    EXPECT_TRUE(found[0].took(1));
    EXPECT_FALSE(found[0].took(3));
    EXPECT_EQ(found[0].captured(text, 0), ", um");
    EXPECT_FALSE(found[1].took(1));
    EXPECT_TRUE(found[1].took(3));
    EXPECT_EQ(found[1].captured(text, 2), "um");
    // The blanks before the word belong to the match, so it starts at the space and not at the u
    // at 8.
    EXPECT_EQ(found[1].start(), 7);
}

TEST(Regex, PositionsAreUtf16OffsetsBeyondTheBasicPlane) {
    const QString text = QString::fromUtf8("😀 cat 😀 cat");
    const auto regex = Regex::compile("cat");
    ASSERT_TRUE(regex);
    const QList<RegexMatch> found = regex->matches(text);
    ASSERT_EQ(found.size(), 2);
    // Each emoji takes two UTF-16 units, so the matches start at 3 and 10; counting code points
    // would give 2 and 8 and cut out the wrong text.
    EXPECT_EQ(text.mid(found[1].start(), found[1].whole.length()), "cat");
}

TEST(Regex, CaseInsensitiveAndUnicodeWordCharacters) {
    const auto regex = Regex::compile("\\bÉTÉ\\b", {.caseInsensitive = true});
    ASSERT_TRUE(regex);
    EXPECT_EQ(regex->matches(QString::fromUtf8("un été chaud")).size(), 1);
    // The n and the é are both word characters, so there is no boundary between them. If é did not
    // count as one, this would match.
    EXPECT_EQ(regex->matches(QString::fromUtf8("unété")).size(), 0);
}

TEST(Regex, ReplaceAllUsesTemplatesAndBackwardsReplacementKeepsRanges) {
    const auto regex = Regex::compile("(\\w+)@");
    ASSERT_TRUE(regex);
    EXPECT_EQ(regex->replaceAll("a@ bb@", "<$1>"), "<a> <bb>");
    const QString text = "a@ bb@ ccc@";
    // Going from the last match to the first, a longer replacement shifts only the text behind it.
    // "ccc@" at 7 grows to "CCC!!!" while the range of "a@" at 0 still fits, so captured() can
    // safely read from the partly replaced text.
    const QString replaced = replaceMatchesBackwards(
        text, regex->matches(text),
        [](const QString& current, const RegexMatch& match) -> std::optional<QString> {
            // Returning nothing leaves this match as it stands.
            if (match.captured(current, 1) == "bb") return std::nullopt;
            return match.captured(current, 1).toUpper() + "!!!";
        });
    EXPECT_EQ(replaced, "A!!! bb@ CCC!!!");
}

TEST(Regex, EscapedTextMatchesOnlyItself) {
    // "\Q\E" is among the cases because quoting by merely wrapping the text in that pair would end
    // at the inner \E.
    const QString cases[] = {"C++ (beta)",           "a.b*c?", "$5 \\d [x] {2} ^|",
                             "#tag # not a comment", "\\Q\\E", "tab\there"};
    for (const QString& literal : cases) {
        const auto regex = Regex::compile("^" + Regex::escape(literal) + "$");
        ASSERT_TRUE(regex) << literal.toStdString();
        EXPECT_EQ(regex->matches(literal).size(), 1) << literal.toStdString();
        EXPECT_EQ(regex->matches(literal + "x").size(), 0) << literal.toStdString();
    }
}

TEST(Regex, EscapedTemplateInsertsTextLiterally) {
    const auto regex = Regex::compile("x");
    ASSERT_TRUE(regex);
    // In a template $ introduces a group reference, as in "<$1>" above, so unescaped text could be
    // swallowed or replaced.
    for (const QString literal : {"$5", "C:\\", "\\$1 and $"})
        EXPECT_EQ(regex->replaceAll("x", Regex::escapeTemplate(literal)), literal) << literal.toStdString();
}

TEST(Regex, ASearchThatRunsOutOfTimeFindsNothing) {
    // The nested repetition can split a run of a's in exponentially many ways, and with no b to
    // follow, a backtracking search may have to try them all.
    const auto regex = Regex::compile("(a+)+b", {.timeLimit = 1});
    ASSERT_TRUE(regex);
    EXPECT_TRUE(regex->matches(QString(40, 'a')).isEmpty());
    // Replacing under the limit hands the input back unchanged, not partly replaced.
    EXPECT_EQ(regex->replaceAll(QString(40, 'a') + "c", "z"), QString(40, 'a') + "c");
    // The same compiled pattern still finds a quick match, so running out of time leaves no
    // lasting effect on it.
    EXPECT_EQ(regex->matches("aab").size(), 1);
}

TEST(Regex, OneCompiledPatternServesSeveralThreads) {
    const auto regex = Regex::compile("\\b(\\w)(\\w*)\\b");
    ASSERT_TRUE(regex);
    std::vector<std::thread> threads;
    // Failures are counted in an atomic and asserted after the joins, so the workers share no
    // plain data that changes.
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (regex->matches("one two three four").size() != 4) ++wrong;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace lark
