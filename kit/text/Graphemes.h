#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// User-perceived characters (extended grapheme clusters). Positions are UTF-16 offsets.
namespace lark::text {

// Every character boundary, from 0 to the text's size inclusive ([0] for an empty text).
QList<qsizetype> graphemeBoundaries(QStringView text);
QStringList graphemes(QStringView text);
qsizetype graphemeCount(QStringView text);

// The end of the character that starts at `position` (the text's size at or past the end).
qsizetype nextGraphemeBoundary(QStringView text, qsizetype position);
// The start of the character that ends at `position` (0 at or before the start).
qsizetype previousGraphemeBoundary(QStringView text, qsizetype position);

// The first and last character, empty for an empty text.
QStringView firstGrapheme(QStringView text);
QStringView lastGrapheme(QStringView text);

} // namespace lark::text
