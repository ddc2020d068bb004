#pragma once

#include <QString>
#include <QStringView>

// Every menu item's label passes through here. A menu reads "&" as a mnemonic and a tab as the start
// of the shortcut column, and a line break would make a tall item, so a label shows data safely only
// after this.
namespace lark::MenuLabel {

// `text` with each tab and line break (CR, LF, CR LF, VT, FF, NEL, U+2028, U+2029) as one blank and
// each "&" doubled.
QString plain(QStringView text);

// The first `limit` user-perceived characters of `text` (all of it when it is shorter), followed by
// `ellipsis` when something was cut, made plain as above.
QString excerpt(QStringView text, qsizetype limit, QStringView ellipsis = {});

} // namespace lark::MenuLabel
