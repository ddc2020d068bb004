/*
 * Draws the application's picture in code and serves it at a wanted size. setAppWindowIcon stores
 * seven drawn sizes on the application; appIcon takes its picture from the icon set there, or
 * draws afresh while none is set.
 */
#include "app/windows/AppIcon.h"

#include <QApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace lark {

namespace {

QPixmap drawnIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF square(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
    QLinearGradient fill(square.topLeft(), square.bottomRight());
    fill.setColorAt(0, QColor(0x4a, 0x7b, 0xf7));
    fill.setColorAt(1, QColor(0x7a, 0x3f, 0xd1));
    QPainterPath shape;
    shape.addRoundedRect(square, size * 0.2, size * 0.2);
    painter.fillPath(shape, fill);

    // Five bars of a waveform, the middle one tallest.
    constexpr std::array<double, 5> heights{0.28, 0.48, 0.66, 0.48, 0.28};
    const double bar = size * 0.08, gap = size * 0.05;
    // Centres the row of bars: at size 100, five bars of 8 and four gaps of 5 span 60, so they run
    // from x = 20 to x = 80.
    double x = size / 2.0 - (heights.size() * bar + (heights.size() - 1) * gap) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (double height : heights) {
        const double h = size * height;
        painter.drawRoundedRect(QRectF(x, (size - h) / 2, bar, h), bar / 2, bar / 2);
        x += bar + gap;
    }
    return pixmap;
}

} // namespace

void setAppWindowIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawnIcon(size));
    QApplication::setWindowIcon(icon);
}

QPixmap appIcon(int size) {
    const QIcon icon = QApplication::windowIcon();
    // A QIcon shrinks its pixmaps but does not enlarge them, so a size above the largest stored
    // one comes back smaller than asked.
    if (!icon.isNull()) return icon.pixmap(size, size);
    return drawnIcon(size);
}

} // namespace lark
