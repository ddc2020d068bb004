#pragma once

#include "kit/text/Regex.h"

#include <QList>
#include <QString>

namespace lark {

// The built-in patterns of the text rules. Each is compiled once per process and shared; a pattern that
// does not compile makes its rule leave the text unchanged, so a test compiles every one of them.
enum class RulePattern {
    noiseBrackets,
    noiseAsterisks,
    noiseParentheses,
    fillers,
    youKnow,
    wordFragment,
    tidySpaceRuns,
    tidySpaceBeforeMark,
    tidyCommaRuns,
    paragraphCommand,
    restartDash,
    restartComma,
    restartPlaceholder,
    doubledWords,
    cutoffDash,
    trailingDash,
};

namespace RulePatterns {

QList<RulePattern> all();
QString text(RulePattern pattern);
RegexOptions options(RulePattern pattern);
// Null when the pattern does not compile.
const Regex* compiled(RulePattern pattern);

} // namespace RulePatterns
} // namespace lark
