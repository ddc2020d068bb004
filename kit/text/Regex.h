#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace lark {

// One match of a Regex. Positions are UTF-16 offsets into the searched QString (ICU and Qt count alike).
struct RegexMatch {
    struct Range {
        qsizetype start = -1;
        qsizetype end = -1;
        qsizetype length() const { return end - start; }
    };

    Range whole;
    // Index 0 is the whole match, then one range per capture group; a group that took no part has start -1.
    QList<Range> groups;

    qsizetype start() const { return whole.start; }
    qsizetype end() const { return whole.end; }
    bool took(int group) const { return group < groups.size() && groups[group].start >= 0; }
    // The group's text in the text that was searched; empty when it took no part.
    QString captured(const QString& text, int group) const;
};

struct RegexOptions {
    bool caseInsensitive = false;
    // ICU's matching work limit (roughly milliseconds) for each search; 0 means none. A search that
    // runs out finds nothing, so a rule that depends on it leaves the text unchanged.
    int timeLimit = 0;
};

// An ICU regular expression. Compiled once, it may be kept and shared across threads: every search makes
// its own matcher over the caller's text and drops it before returning, so no matcher outlives its text.
class Regex {
public:
    using Options = RegexOptions;

    // Nothing when the pattern does not compile.
    static std::optional<Regex> compile(const QString& pattern, Options options = {});

    // Every match over the whole text, left to right, non-overlapping. Empty when there is none, or
    // when the search failed or timed out.
    QList<RegexMatch> matches(const QString& text) const;
    std::optional<RegexMatch> firstMatch(const QString& text) const;
    // Every occurrence replaced by an ICU template ("$1" is group 1, "\$" a dollar sign). The text is
    // returned unchanged when the search fails.
    QString replaceAll(const QString& text, const QString& replacementTemplate) const;

    // The literal text as pattern text: every ASCII character that is not a letter or digit is escaped,
    // so user text can never become pattern syntax.
    static QString escape(QStringView literal);
    // A replacement template that inserts the literal text exactly ("$5" and "C:\" stay as written).
    static QString escapeTemplate(QStringView literal);

private:
    Regex(std::shared_ptr<const icu::RegexPattern> compiled, Options options);

    std::shared_ptr<const icu::RegexPattern> m_compiled;
    Options m_options;
};

// Replaces the given matches from the last to the first, so that each replacement leaves the ranges of
// the matches before it valid. `replacement` is called with the text as already changed by later matches
// and returns the text that takes the match's place, or nothing to leave the match alone.
template <typename Replacement>
QString replaceMatchesBackwards(QString text, const QList<RegexMatch>& matches, Replacement replacement) {
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const RegexMatch& match = matches[i];
        const std::optional<QString> with = replacement(std::as_const(text), match);
        if (with) text.replace(match.start(), match.whole.length(), *with);
    }
    return text;
}

} // namespace lark
