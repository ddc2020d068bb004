#pragma once

#include <QIcon>
#include <QString>

namespace lark {

// The icon for one of the symbol names the windows use ("play.circle", "xmark", ...): the desktop
// icon theme's counterpart, else the style's own picture where it has one, else a null icon (the
// caller then shows its text instead).
QIcon symbolIcon(const QString& name);

} // namespace lark
