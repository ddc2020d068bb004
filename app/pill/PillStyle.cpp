/*
 * Holds the look and window setup that the pill and its card share: font, background, one-line
 * text and the floating, shaped panel.
 */
#include "app/pill/PillStyle.h"

#include "kit/text/Graphemes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace lark::PillStyle {

QFont captionFont() {
    QFont font = QApplication::font();
    font.setPixelSize(11);
    return font;
}

// Saving and restoring keeps the clip and the antialiasing from reaching the caller's later
// drawing.
void paintBackground(QPainter& painter, const QPainterPath& outline) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline, background);
    // Half of a 1-pixel line lies inside the outline.
    painter.setClipPath(outline);
    painter.strokePath(outline, QPen(border, 1.0));
    painter.restore();
}

QString elidedLine(const QString& text, const QFontMetrics& metrics, int width) {
    QString line = text;
    for (QChar& c : line)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    if (metrics.horizontalAdvance(line) <= width) return line;

    // The longest run of whole characters that fits together with the ellipsis.
    const QString ellipsis = QStringLiteral("…");
    const QList<qsizetype> boundaries = text::graphemeBoundaries(line);
    const auto cut = [&](qsizetype end) {
        // Trailing spaces go, so "one two" cut after the space gives "one…".
        QString head = line.left(end);
        while (!head.isEmpty() && head.back().isSpace())
            head.chop(1);
        return head + ellipsis;
    };
    qsizetype low = 0, high = boundaries.size() - 1;
    while (low < high) {
        // Rounds up so that the search ends: with low 3 and high 4, rounding down would test 3
        // forever. The lowest boundary is never measured and is the result when no other fits.
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(cut(boundaries[middle])) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return cut(boundaries[low]);
}

// The translucent background leaves the corners outside the painted outline clear.
void makeFloatingPanel(QWidget& panel) {
    panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.setAttribute(Qt::WA_TranslucentBackground);
    panel.setFocusPolicy(Qt::NoFocus);
}

// Without compositing, transparency is not blended, so a mask cuts the corners off. With it the
// mask is cleared, as its hard pixel edge would spoil the antialiased outline.
void shapePanel(QWidget& panel, const QPainterPath& outline, bool compositing) {
    if (compositing)
        panel.clearMask();
    else
        panel.setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

} // namespace lark::PillStyle
