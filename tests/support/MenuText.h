#pragma once

#include <QAction>
#include <QMenu>
#include <QStringList>

namespace lark::test {

// A menu as lines, one per item: "---" for a separator, the label for an item, with "(off)" after a
// disabled one, "(checked)" after a checked one and a shortcut after a tab; a submenu's items follow
// its title, indented by two blanks.
inline QStringList menuText(const QMenu& menu, const QString& indent = {}) {
    QStringList lines;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            lines << indent + QStringLiteral("---");
            continue;
        }
        QString line = indent + action->text();
        if (!action->shortcut().isEmpty()) line += QLatin1Char('\t') + action->shortcut().toString();
        if (!action->isEnabled()) line += QStringLiteral(" (off)");
        if (action->isChecked()) line += QStringLiteral(" (checked)");
        lines << line;
        if (action->menu()) lines << menuText(*action->menu(), indent + QStringLiteral("  "));
    }
    return lines;
}

// The item whose label is `text` (searched in submenus too), or null.
inline QAction* findAction(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) return action;
        if (action->menu())
            if (QAction* found = findAction(*action->menu(), text)) return found;
    }
    return nullptr;
}

} // namespace lark::test
