/*
 * Supplies the regular expressions that the text rules run: their source, their options and the
 * compiled objects. compiled() is what the cleaner calls. Its first call walks all(), compiles
 * text() with options() for each pattern and keeps the results in one table, so later calls only
 * index it.
 */
#include "kit/cleanup/RulePatterns.h"

#include "kit/cleanup/TranscriptCleaner.h"

#include <array>
#include <optional>

namespace lark::RulePatterns {

// Relies on the enumerators counting up from 0 with trailingDash last. One added after it would be
// left out here and would lie beyond the table in compiled().
QList<RulePattern> all() {
    QList<RulePattern> patterns;
    for (int i = 0; i <= int(RulePattern::trailingDash); ++i)
        patterns << RulePattern(i);
    return patterns;
}

QString text(RulePattern pattern) {
    switch (pattern) {
    case RulePattern::noiseBrackets:
        return QStringLiteral(R"(\[[^\]\n]{0,60}\])");
    case RulePattern::noiseAsterisks:
        return QStringLiteral(R"(\*[^*\n]{0,60}\*)");
    case RulePattern::noiseParentheses:
        return QStringLiteral(R"(\([^)\n]{0,60}\))");
    case RulePattern::fillers:
        // Groups 1 and 2 record a comma on either side for removeFillers(). The look-arounds keep
        // "umbrella" and "um-hum" from matching.
        return QStringLiteral(R"((,)?[ \t]*(?<![\w-])(?:um+|uh+|uhm|erm|ehm)(?![\w-])[ \t]*(,)?[ \t]*)");
    case RulePattern::youKnow:
        return QStringLiteral(R"((,)[ \t]*(?:you know|y'know)[ \t]*(?:(,)[ \t]*|(\?)|(?=[.!?;:])))");
    case RulePattern::wordFragment:
        return QStringLiteral(R"((?<![\w'-])([A-Za-z]{1,4})-[ \t]?([A-Za-z][A-Za-z']*)(?![\w-]))");
    case RulePattern::tidySpaceRuns:
        return QStringLiteral(R"([ \t]{2,})");
    case RulePattern::tidySpaceBeforeMark:
        return QStringLiteral(R"(\s+([,.!?;:])(?![\p{L}\p{N}]))");
    case RulePattern::tidyCommaRuns:
        return QStringLiteral(R"(,{2,})");
    case RulePattern::paragraphCommand:
        return QString::fromUtf8(
            R"((?:^|(?<=[.!?…])|(?<=[.!?…]["”')\]]))\s*[Nn]ew[ -]?[Pp]aragraph[.!?,;:]*(?=\s|$))");
    // A single hyphen with a word character right after it joins a word ("so-so", "50-50"); it is no
    // cut-off, so the repetition must not be read as a restart.
    case RulePattern::restartDash:
        return QString::fromUtf8(R"((\b[\w']+(?:[ \t]+[\w']+){0,4})(?!-\w)[ \t]*[—–-]+[ \t]*(?=\1\b))");
    case RulePattern::restartComma:
        // Needs two to four repeated words. A single one, as in "that, that", is left to
        // doubledWords.
        return QStringLiteral(R"((\b[\w']+(?:[ \t]+[\w']+){1,3}),[ \t]*(?=\1\b))");
    case RulePattern::restartPlaceholder:
        // In "the red thing, the red car" the match ends before the second "the red". A number
        // word after the repeat blocks it, so "on page one, on page two" stays whole.
        return QString::fromUtf8(
            R"((\b[\w']+(?:[ \t]+[\w']+){1,3})[ \t]+(?:one|ones|thing|things|thingy|stuff|whatchamacallit|whatsit))"
            R"([ \t]*[,—–-]+[ \t]*(?=\1\b(?![ \t]+(?:one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|\d+)\b)))");
    case RulePattern::doubledWords:
        // The words are joined unescaped, so a regex metacharacter in one would act as syntax.
        return QStringLiteral(R"((?<![\w'])()") + TranscriptCleaner::doubledWords().join(QLatin1Char('|')) +
               QStringLiteral(R"(),[ \t]*(\1)(?!['\w]))");
    case RulePattern::cutoffDash:
        return QString::fromUtf8(R"((?<![\w'-])([\w']+)(--+|—|–|-)(?=[ \t]+\S))");
    case RulePattern::trailingDash:
        return QString::fromUtf8(R"((?<=[\w'])(--+|—|–|-)\s*$)");
    }
    return {};
}

RegexOptions options(RulePattern pattern) {
    switch (pattern) {
    case RulePattern::fillers:
    case RulePattern::youKnow:
    case RulePattern::restartDash:
    case RulePattern::restartComma:
    case RulePattern::restartPlaceholder:
    case RulePattern::doubledWords:
        return {.caseInsensitive = true};
    default:
        return {};
    }
}

// The pointer leads into a static table, so it stays valid until the process ends and the caller
// must not delete it.
const Regex* compiled(RulePattern pattern) {
    static const auto table = [] {
        std::array<std::optional<Regex>, size_t(RulePattern::trailingDash) + 1> compiledPatterns;
        for (RulePattern each : all())
            compiledPatterns[size_t(each)] = Regex::compile(text(each), options(each));
        return compiledPatterns;
    }();
    const std::optional<Regex>& regex = table[size_t(pattern)];
    return regex ? &*regex : nullptr;
}

} // namespace lark::RulePatterns
