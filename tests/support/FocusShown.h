#pragma once

#include "app/windows/WindowStyle.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace lark::test {

// What the focus on `widget` shows: how many of its pixels change between its picture with the focus
// and without, and how many of those change to a colour 3:1 or more apart from the one before (a
// change a person sees at a glance). The text cursor is kept from blinking meanwhile, and the focus
// comes back as Tab gives it.
struct FocusShown {
    int changed = 0;
    int strong = 0;
    // The least number of strong pixels that shows where the focus is: a line the length of the
    // widget's shorter side twice over (a ring, an underline with its end marks, a whole row's frame), and
    // so more than a text cursor.
    int needed = 0;
    bool enough() const { return strong >= needed; }
};

inline FocusShown focusShown(QWidget& widget) {
    const int blink = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    QCoreApplication::processEvents();
    const QImage with = widget.grab().toImage();
    widget.clearFocus();
    QCoreApplication::processEvents();
    const QImage without = widget.grab().toImage();
    widget.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QApplication::setCursorFlashTime(blink);

    FocusShown shown;
    const QSize size = widget.size();
    shown.needed = 2 * (std::min(size.width(), size.height()) + 16);
    if (with.size() != without.size()) return shown;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            if (a == b) continue;
            ++shown.changed;
            if (WindowStyle::contrast(QColor(a), QColor(b)) >= 3.0) ++shown.strong;
        }
    return shown;
}

// `widget` as a failure message names it: its class and its accessible name.
inline QString focusStopName(QWidget* widget) {
    if (!widget) return QStringLiteral("nothing");
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"") +
           (node ? node->text(QAccessible::Name) : QString()) + QLatin1Char('"');
}

// Empty when the focus on `widget` shows enough; else what is wrong, for a failure message.
inline QString focusShownProblem(QWidget& widget) {
    const FocusShown shown = focusShown(widget);
    if (shown.enough()) return {};
    return focusStopName(&widget) +
           QStringLiteral(": the focus changes %1 pixels, %2 of them at 3:1, %3 needed")
               .arg(shown.changed)
               .arg(shown.strong)
               .arg(shown.needed);
}

} // namespace lark::test
