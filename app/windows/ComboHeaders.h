#pragma once

#include <QComboBox>
#include <QString>

namespace lark {

// Adds a group's header to `combo`: a bold row in the text's own colour that cannot be chosen, and that
// a screen reader is told is disabled and not selectable (Qt's own list tells every row as enabled).
void addComboHeader(QComboBox& combo, const QString& text);

} // namespace lark
