#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace lark {

// The [Desktop Entry] group of a .desktop file, read as the Desktop Entry format writes it. Only the
// keys the caller names are kept (with their localised variants); reading never runs anything, and
// a file that could stall or flood the reader (a pipe, a device, a huge file) is not read at all.
class DesktopEntry {
public:
    static constexpr qint64 maxFileSize = 64 * 1024;

    // Nothing when `path` is not a regular file of at most maxFileSize bytes, is not UTF-8, or has
    // no [Desktop Entry] group.
    static std::optional<DesktopEntry> read(const QString& path, const QSet<QString>& keys);
    static std::optional<DesktopEntry> parse(const QByteArray& bytes, const QSet<QString>& keys);

    // The value with its escapes (\s \n \t \r \\) resolved; nothing when the key is missing.
    std::optional<QString> string(const QString& key) const;
    // The value of key[locale] that best matches `locale` (lang_COUNTRY@MODIFIER), else of key.
    std::optional<QString> localeString(const QString& key, const QString& locale = messagesLocale()) const;
    // "true" or "false"; nothing for a missing key or any other value.
    std::optional<bool> boolean(const QString& key) const;

    // The locale of the user's messages (LC_ALL, else LC_MESSAGES, else LANG), without its encoding.
    static QString messagesLocale();

private:
    QHash<QString, QString> values_; // raw values by key as written, "Name[de]" included
};

} // namespace lark
