#pragma once

#include <QString>
#include <QStringView>

// Full Unicode case mapping in the root locale, so the result never depends on the user's language
// ("I" stays "i" in lower case even under a Turkish locale).
namespace lark::text {

QString lowercased(QStringView text);
QString uppercased(QStringView text);
// The first user-perceived character upper-cased, the rest unchanged.
QString uppercasedFirst(QStringView text);
// Full default case folding ("Straße" and "STRASSE" both give "strasse"): texts that match each
// other case-insensitively fold alike.
QString caseFolded(QStringView text);
// What a search compares, on both sides: composed (NFC), then case-folded, so "café" typed one way
// finds "café" stored the other, and "STRASSE" finds "Straße".
QString searchFolded(QStringView text);

} // namespace lark::text
