/*
 * Wraps ICU regular expressions for QString. compile builds a pattern once, and copies of a Regex
 * share it; each search then makes its own matcher, which holds the state of that search. ICU
 * failures, an exceeded time limit among them, do not reach the caller as errors: searches report
 * no match and replaceAll returns the text as it was.
 */
#include "kit/text/Regex.h"

#include "kit/text/UnicodeStrings.h"

#include <unicode/regex.h>

namespace lark {

QString RegexMatch::captured(const QString& text, int group) const {
    if (!took(group)) return {};
    return text.mid(groups[group].start, groups[group].length());
}

Regex::Regex(std::shared_ptr<const icu::RegexPattern> compiled, Options options)
    : m_compiled(std::move(compiled))
    , m_options(options) {}

std::optional<Regex> Regex::compile(const QString& pattern, Options options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const uint32_t flags = options.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    // An invalid pattern ends here as nullopt, so a Regex that compile returns holds a usable
    // pattern.
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(unicodeAlias(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled) return std::nullopt;
    return Regex(std::shared_ptr<const icu::RegexPattern>(std::move(compiled)), options);
}

namespace {

// The matcher reads `input` in place; both live only inside the calling function.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern,
                                               const icu::UnicodeString& input, int timeLimit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status) || !matcher) return nullptr;
    // Without a positive limit the matcher runs unbounded. ICU counts the limit in steps of its
    // match engine, not in exact milliseconds.
    if (timeLimit > 0) {
        matcher->setTimeLimit(timeLimit, status);
        if (U_FAILURE(status)) return nullptr;
    }
    return matcher;
}

RegexMatch currentMatch(icu::RegexMatcher& matcher, UErrorCode& status) {
    RegexMatch match;
    match.whole = {matcher.start(status), matcher.end(status)};
    const int32_t count = matcher.groupCount();
    match.groups.reserve(count + 1);
    // Group 0 is the whole match, so an index into the list equals the group number. ICU gives -1
    // as start and end of a group that took no part.
    for (int32_t group = 0; group <= count; ++group)
        match.groups.append({matcher.start(group, status), matcher.end(group, status)});
    return match;
}

} // namespace

QList<RegexMatch> Regex::matches(const QString& text) const {
    // The matcher refers to this string, so it has to be a named local that outlives it.
    const icu::UnicodeString input = unicodeAlias(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = makeMatcher(*m_compiled, input, m_options.timeLimit);
    if (!matcher) return {};
    QList<RegexMatch> found;
    UErrorCode status = U_ZERO_ERROR;
    // ICU steps past an empty match by itself, so the loop ends. A failure makes find return
    // false, and the test below then drops the matches already found.
    while (matcher->find(status) && U_SUCCESS(status))
        found.append(currentMatch(*matcher, status));
    if (U_FAILURE(status)) return {};
    return found;
}

std::optional<RegexMatch> Regex::firstMatch(const QString& text) const {
    const icu::UnicodeString input = unicodeAlias(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = makeMatcher(*m_compiled, input, m_options.timeLimit);
    if (!matcher) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    RegexMatch match = currentMatch(*matcher, status);
    if (U_FAILURE(status)) return std::nullopt;
    return match;
}

// In the template "$1" inserts a group and a backslash makes the next character literal; pass
// plain text through escapeTemplate first.
QString Regex::replaceAll(const QString& text, const QString& replacementTemplate) const {
    const icu::UnicodeString input = unicodeAlias(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = makeMatcher(*m_compiled, input, m_options.timeLimit);
    if (!matcher) return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result = matcher->replaceAll(unicodeAlias(replacementTemplate), status);
    if (U_FAILURE(status)) return text;
    return fromUnicode(result);
}

// Makes a pattern that matches the literal: "a.b" becomes "a\.b". Spaces are escaped too, while
// letters and digits stay bare because a backslash can give them a special meaning.
QString Regex::escape(QStringView literal) {
    QString escaped;
    escaped.reserve(literal.size() * 2);
    for (const QChar c : literal) {
        const char16_t u = c.unicode();
        const bool asciiAlphanumeric =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        // ICU reads a backslash before any non-letter ASCII character as that character itself.
        if (u < 0x80 && !asciiAlphanumeric && u >= 0x20) escaped += QLatin1Char('\\');
        // Control characters are written by their hexadecimal code, a tab as "\x{9}".
        if (u < 0x20) {
            escaped += QStringLiteral("\\x{%1}").arg(u, 0, 16);
            continue;
        }
        escaped += c;
    }
    return escaped;
}

// Only the dollar sign and the backslash are special in a template, so "$5" becomes "\$5" and is
// inserted as "$5" rather than as group 5.
QString Regex::escapeTemplate(QStringView literal) {
    QString escaped;
    escaped.reserve(literal.size() + 4);
    for (const QChar c : literal) {
        if (c == QLatin1Char('$') || c == QLatin1Char('\\')) escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

} // namespace lark
