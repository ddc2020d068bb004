#pragma once

#include <QIcon>
#include <QString>

namespace lark {

// The icon for one of the symbol names the windows use ("play.circle", "xmark", ...), drawn by the
// program itself, so every desktop shows the same pictures whatever icon theme it has (or none). It is
// drawn in the palette's text colour (a few warning and status symbols in their own colour) at any size
// and screen scale. A name it does not know gives a null icon (the caller then shows its text instead).
QIcon symbolIcon(const QString& name);
// The same drawn in `color` whatever the palette says, for a picture beside a text of that colour.
QIcon symbolIcon(const QString& name, const QColor& color);

} // namespace lark
