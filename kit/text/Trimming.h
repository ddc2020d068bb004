#pragma once

#include <QString>
#include <QStringView>

// The two trimming sets of the text rules, by code point.
namespace lark::text {

// Trims white space, line breaks included.
QString trimWhitespace(QStringView text);
// Trims spaces and tabs (white space without line breaks).
QString trimSpaces(QStringView text);
// Trims code points for which `trims` holds.
QString trimCodePoints(QStringView text, bool (*trims)(char32_t));

} // namespace lark::text
