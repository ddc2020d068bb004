/*
 * Draws the pill's symbols as vector shapes whose measures are fractions of a square's side, so
 * one set of numbers serves every size. A symbol is painted either straight onto a widget's
 * painter or, for buttons, through the same routine onto a transparent pixmap that becomes an
 * icon. Painter state is saved and restored around each symbol, so callers keep their own pen and
 * brush.
 */
#include "app/pill/PillSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

#include <cmath>

namespace lark {

namespace {

QPainterPath gearPath(const QRectF& square) {
    const QPointF centre = square.center();
    const double s = square.width();
    QPainterPath gear;
    gear.addEllipse(centre, 0.34 * s, 0.34 * s);
    // Eight teeth around the rim.
    for (int i = 0; i < 8; ++i) {
        // Built upright around the origin: the transform below turns it first and then moves it to
        // the centre. It reaches in to 0.26 * s, under the disc's 0.34 * s rim, so the union
        // leaves no gap.
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-0.09 * s, -0.5 * s, 0.18 * s, 0.24 * s), 0.03 * s, 0.03 * s);
        gear = gear.united(QTransform().translate(centre.x(), centre.y()).rotate(45.0 * i).map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(centre, 0.14 * s, 0.14 * s);
    return gear.subtracted(hole);
}

} // namespace

void paintSymbol(QPainter& painter, PillSymbol symbol, const QRectF& box, const QColor& color,
                 const QColor& cutColor) {
    const double s = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    const double x = square.x(), y = square.y();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The floor of 1 keeps strokes visible in squares under 10 units, where a tenth of the side
    // would be thinner.
    const QPen line(color, std::max(1.0, 0.1 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    switch (symbol) {
    case PillSymbol::microphone: {
        painter.drawRoundedRect(QRectF(x + 0.32 * s, y, 0.36 * s, 0.62 * s), 0.18 * s, 0.18 * s);
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock, so this is the
        // lower half of the ellipse. It bottoms out at 0.78 * s, where the stem begins.
        painter.drawArc(QRectF(x + 0.18 * s, y + 0.22 * s, 0.64 * s, 0.56 * s), 180 * 16, 180 * 16);
        painter.drawLine(QPointF(x + 0.5 * s, y + 0.78 * s), QPointF(x + 0.5 * s, y + 0.95 * s));
        break;
    }
    case PillSymbol::waveform: {
        const double heights[] = {0.3, 0.7, 1.0, 0.55, 0.25};
        const double bar = 0.12 * s, step = 0.22 * s;
        for (int i = 0; i < 5; ++i) {
            const double h = heights[i] * s;
            painter.drawRoundedRect(QRectF(x + 0.06 * s + step * i, y + (s - h) / 2, bar, h), bar / 2,
                                    bar / 2);
        }
        break;
    }
    case PillSymbol::gear:
        painter.drawPath(gearPath(square));
        break;
    case PillSymbol::gearOutline:
        painter.setPen(QPen(color, std::max(1.0, 0.08 * s)));
        painter.setBrush(Qt::NoBrush);
        // The inset makes room for the outline: half of a 0.08 * s pen is 0.04 * s, within the
        // 0.05 * s margin.
        painter.drawPath(gearPath(square.adjusted(0.05 * s, 0.05 * s, -0.05 * s, -0.05 * s)));
        break;
    case PillSymbol::stop:
        painter.drawRoundedRect(QRectF(x + 0.12 * s, y + 0.12 * s, 0.76 * s, 0.76 * s), 0.12 * s, 0.12 * s);
        break;
    case PillSymbol::closeCircle: {
        painter.drawEllipse(square);
        painter.setPen(QPen(cutColor, std::max(1.0, 0.12 * s), Qt::SolidLine, Qt::RoundCap));
        const double a = 0.32 * s, b = 0.68 * s;
        painter.drawLine(QPointF(x + a, y + a), QPointF(x + b, y + b));
        painter.drawLine(QPointF(x + b, y + a), QPointF(x + a, y + b));
        break;
    }
    case PillSymbol::copy: {
        painter.setPen(QPen(color, std::max(1.0, 0.09 * s)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(x + 0.08 * s, y + 0.08 * s, 0.56 * s, 0.64 * s), 0.1 * s, 0.1 * s);
        painter.drawRoundedRect(QRectF(x + 0.36 * s, y + 0.28 * s, 0.56 * s, 0.64 * s), 0.1 * s, 0.1 * s);
        break;
    }
    }
    painter.restore();
}

QIcon symbolIcon(PillSymbol symbol, int size, const QColor& color, const QColor& cutColor) {
    // Drawn at twice the size so it stays sharp on screens that scale.
    QPixmap pixmap(2 * size, 2 * size);
    // Must precede the painter, which then works in logical units: for size 16, a 16-unit box
    // fills all 32 pixels.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, symbol, QRectF(0, 0, size, size), color, cutColor);
    painter.end();
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    return icon;
}

} // namespace lark
