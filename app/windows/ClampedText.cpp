/*
 * Breaks a text into a limited number of lines and draws them. Drawing goes through the same line
 * breaking that callers can use to measure, so both agree on the number of lines.
 */
#include "app/windows/ClampedText.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace lark {

QStringList clampedLines(const QString& text, const QFont& font, int width, int maxLines) {
    if (width <= 0 || maxLines <= 0) return {};
    QString flowing = text;
    // QTextLayout breaks lines at this separator. One character replaces one, so the positions it
    // reports fit `flowing`.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() + 1 < maxLines) {
            QString shown = flowing.mid(line.textStart(), line.textLength());
            // The separator counts as part of its line; a blank line becomes an empty string and
            // keeps its place.
            while (shown.endsWith(QChar::LineSeparator))
                shown.chop(1);
            lines << shown;
            continue;
        }
        // The last allowed line takes the whole remaining text, so that eliding has something to
        // cut.
        QString rest = flowing.mid(line.textStart());
        const bool more = layout.createLine().isValid();
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        lines << (more ? QFontMetrics(font).elidedText(rest, Qt::ElideRight, width) : rest);
        break;
    }
    layout.endLayout();
    return lines;
}

void drawClampedText(QPainter& painter, const QRect& rect, const QString& text, int maxLines) {
    const QFontMetrics metrics(painter.font());
    // drawText() at a point takes the baseline, not the top.
    int baseline = rect.top() + metrics.ascent();
    for (const QString& line : clampedLines(text, painter.font(), rect.width(), maxLines)) {
        // A string drawn by itself is never read as markup.
        painter.drawText(QPoint(rect.left(), baseline), line);
        baseline += metrics.lineSpacing();
    }
}

} // namespace lark
