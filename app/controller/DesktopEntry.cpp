/*
 * Reads selected keys from the main group of a desktop file and answers typed lookups on them.
 * read() loads the file within a size limit and hands its bytes to parse(), which keeps the values
 * raw, under their keys as written. Escapes are resolved only on lookup, in string(), through
 * which localeString() also goes; boolean() compares the raw value. messagesLocale() supplies
 * localeString() with its default locale.
 */
#include "app/controller/DesktopEntry.h"

#include "kit/storage/AtomicFile.h"
#include "kit/text/Utf8.h"

#include <QStringList>

namespace lark {

namespace {

// Compared with the whole trimmed line, so case and inner spacing must match exactly.
const QString groupHeader = QStringLiteral("[Desktop Entry]");

// "Name[de_DE]" -> "Name"; a key without a locale stays as it is.
QString baseKey(const QString& key) {
    const qsizetype bracket = key.indexOf(u'[');
    return bracket < 0 ? key : key.left(bracket);
}

QString unescape(const QString& raw) {
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // A backslash at the very end has nothing to escape and is kept. Elsewhere the pair is
        // consumed together, so two backslashes followed by "s" give one backslash and an "s", not
        // a blank.
        if (c != u'\\' || i + 1 == raw.size()) {
            text += c;
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's':
            text += u' ';
            break;
        case 'n':
            text += u'\n';
            break;
        case 't':
            text += u'\t';
            break;
        case 'r':
            text += u'\r';
            break;
        case '\\':
            text += u'\\';
            break;
        default: // not an escape of the string types: kept as written (Exec's own escapes live here)
            text += c;
            text += next;
        }
    }
    return text;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString& path, const QSet<QString>& keys) {
    const AtomicFile::Contents file = AtomicFile::readContents(path, maxFileSize);
    if (file.outcome != AtomicFile::Contents::Outcome::read) return std::nullopt;
    return parse(file.bytes, keys);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& bytes, const QSet<QString>& keys) {
    const std::optional<QString> text = text::strictUtf8(bytes);
    if (!text) return std::nullopt;
    DesktopEntry entry;
    bool inGroup = false;
    bool sawGroup = false;
    // Trimming also removes the carriage return of files with CRLF line ends.
    for (const QString& rawLine : text->split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Groups ahead of the wanted one are skipped; once inside it, any further header stops
            // the parse, even a repeated [Desktop Entry].
            if (inGroup) break; // the group ends where the next begins
            inGroup = line == groupHeader;
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype equals = line.indexOf(u'=');
        // Drops lines without "=" as well as those with nothing before it.
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        // Asking for "Name" also keeps "Name[de]", as the filter looks at the base key while the
        // full key is stored. The first of two equal keys wins.
        if (!keys.contains(baseKey(key)) || entry.values_.contains(key)) continue;
        // Split at the first "=" only, so a value may hold more of them.
        entry.values_.insert(key, line.mid(equals + 1).trimmed());
    }
    // A group with none of the wanted keys still gives an entry, an empty one; only a missing
    // group gives nothing.
    if (!sawGroup) return std::nullopt;
    return entry;
}

std::optional<QString> DesktopEntry::string(const QString& key) const {
    const auto found = values_.constFind(key);
    if (found == values_.constEnd()) return std::nullopt;
    return unescape(*found);
}

std::optional<QString> DesktopEntry::localeString(const QString& key, const QString& locale) const {
    // lang_COUNTRY@MODIFIER is tried as itself, lang_COUNTRY, lang@MODIFIER and lang, in that order.
    const qsizetype at = locale.indexOf(u'@');
    // The modifier keeps its "@". For "sr_RS@latin" the parts are "@latin", "sr_RS" and "sr", so
    // the candidates are sr_RS@latin, sr_RS, sr@latin and sr.
    const QString modifier = at < 0 ? QString() : locale.mid(at);
    const QString withoutModifier = locale.left(at < 0 ? locale.size() : at);
    const QString language = withoutModifier.section(u'_', 0, 0);
    QStringList candidates;
    // The C and POSIX locales name no language, so they go straight to the unlocalised key.
    if (!language.isEmpty() && language != u"C" && language != u"POSIX") {
        candidates << locale << withoutModifier;
        if (!modifier.isEmpty()) candidates << language + modifier;
        candidates << language;
    }
    // A localised key that is present but empty also ends the search.
    for (const QString& candidate : candidates)
        if (auto value = string(key + u'[' + candidate + u']')) return value;
    return string(key);
}

std::optional<bool> DesktopEntry::boolean(const QString& key) const {
    const auto found = values_.constFind(key);
    if (found == values_.constEnd()) return std::nullopt;
    if (*found == u"true") return true;
    if (*found == u"false") return false;
    return std::nullopt;
}

QString DesktopEntry::messagesLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        // A variable set to an empty string counts as unset, and the next one is asked.
        if (value.isEmpty()) continue;
        // de_DE.UTF-8@euro -> de_DE@euro
        const qsizetype dot = value.indexOf(u'.');
        if (dot < 0) return value;
        // Searched from the dot on, so only the encoding between the two is cut out.
        const qsizetype at = value.indexOf(u'@', dot);
        return value.left(dot) + (at < 0 ? QString() : value.mid(at));
    }
    return {};
}

} // namespace lark
