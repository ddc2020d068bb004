/*
 * Draws the windows' icons from code. symbolIcon looks the name up in a constant table and hands
 * the entry to a SymbolEngine, which the QIcon then owns. When Qt asks for a picture, the engine
 * fits the 16 by 16 grid into it, picks the colour and calls the entry's draw function with a Pen.
 * That function chooses a mode (stroke, fill or cut) before its shapes, as the mode stays on the
 * painter until the next one replaces it.
 */
#include "app/windows/Symbols.h"

#include "app/pill/PillSymbols.h"
#include "app/windows/WindowStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace lark {

namespace {

// Each symbol is drawn on a 16 by 16 grid in `ink`; a fill's cut-outs are cleared, so the symbol
// is drawn into a transparent picture of its own.
struct Pen {
    QPainter& painter;
    // Used by stroke, fill and pill; cut ignores it.
    QColor ink;

    // The width is in grid units and grows with the icon: 1.5 is 3 pixels wide in a 32 pixel
    // picture.
    void stroke(double width = 1.5) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
    }
    void fill() {
        // Set again here because an earlier cut leaves the painter clearing instead of painting.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
    }
    // What follows is cut out of what was drawn.
    void cut(double width = 1.6) {
        // Clear makes the covered pixels transparent whatever the pen's colour, so the black below
        // never shows. With no brush, only lines and outlines are cut.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
    }
    void line(double x1, double y1, double x2, double y2) {
        painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void lines(std::initializer_list<QPointF> points) {
        painter.drawPolyline(points.begin(), int(points.size()));
    }
    void polygon(std::initializer_list<QPointF> points) {
        painter.drawPolygon(points.begin(), int(points.size()));
    }
    void circle(double x, double y, double r) { painter.drawEllipse(QPointF(x, y), r, r); }
    void box(double x, double y, double w, double h, double r = 0) {
        painter.drawRoundedRect(QRectF(x, y, w, h), r, r);
    }
    // A four-pointed star, r from the middle to each tip. Each side is a curve whose control point
    // is the middle, which bends it inwards.
    void sparkle(double x, double y, double r) {
        QPainterPath star(QPointF(x, y - r));
        star.quadTo(QPointF(x, y), QPointF(x + r, y));
        star.quadTo(QPointF(x, y), QPointF(x, y + r));
        star.quadTo(QPointF(x, y), QPointF(x - r, y));
        star.quadTo(QPointF(x, y), QPointF(x, y - r));
        painter.drawPath(star);
    }
    // Draws with the pill's own paintSymbol in this pen's ink, so entries using it call no mode
    // first.
    void pill(PillSymbol symbol, const QRectF& square) { paintSymbol(painter, symbol, square, ink); }
};

// The colour an icon gets when the caller names none; ink() turns it into a real colour at drawing
// time.
enum class Tint { text, warning, success, failure };

struct Symbol {
    const char* name;
    Tint tint;
    // A plain function pointer, so the lambdas in the table must capture nothing.
    void (*draw)(Pen&);
};

// Engines keep references into this table, so its entries must stay in place as long as any icon
// lives. Names are compared exactly, and the first match wins.
const Symbol symbols[] = {
    {"magnifyingglass", Tint::text,
     [](Pen& p) {
         p.stroke(1.6);
         p.circle(6.5, 6.5, 4.5);
         p.stroke(2);
         p.line(10, 10, 14, 14);
     }},
    {"text.quote", Tint::text,
     [](Pen& p) {
         p.stroke(2);
         p.line(2, 3, 2, 9);
         p.stroke(1.5);
         p.line(5, 3.5, 14, 3.5);
         p.line(5, 7, 12, 7);
         p.line(2, 10.5, 14, 10.5);
         p.line(2, 14, 10, 14);
     }},
    {"character.book.closed", Tint::text,
     [](Pen& p) {
         p.stroke();
         p.box(3, 1.5, 10.5, 13, 1.5);
         p.line(5.5, 1.5, 5.5, 14.5);
         p.line(8, 5, 11, 5);
         p.line(8, 7.5, 11, 7.5);
     }},
    {"chart.bar", Tint::text,
     [](Pen& p) {
         p.fill();
         p.box(1.5, 9, 3, 5.5, 0.8);
         p.box(6.5, 5, 3, 9.5, 0.8);
         p.box(11.5, 1.5, 3, 13, 0.8);
     }},
    {"sidebar.left", Tint::text,
     [](Pen& p) {
         p.stroke();
         p.box(1.5, 2.5, 13, 11, 2);
         p.line(6, 2.5, 6, 13.5);
         p.stroke(1.2);
         p.line(3, 5, 4.5, 5);
         p.line(3, 7, 4.5, 7);
     }},
    {"xmark", Tint::text,
     [](Pen& p) {
         p.stroke(1.8);
         p.line(4, 4, 12, 12);
         p.line(12, 4, 4, 12);
     }},
    {"exclamationmark.triangle.fill", Tint::warning,
     [](Pen& p) {
         p.fill();
         // fill() leaves no pen. This one rounds the corners and widens the triangle by half its
         // width, 0.75: the top edge moves from 1.5 to 0.75, still inside the grid.
         p.painter.setPen(QPen(p.ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         p.polygon({{8, 1.5}, {15, 14}, {1, 14}});
         p.cut(1.8);
         p.line(8, 6, 8, 9.5);
         // A line of almost no length: its round caps make the dot, 1.8 across.
         p.line(8, 12, 8, 12.01);
     }},
    {"checkmark.circle.fill", Tint::success,
     [](Pen& p) {
         p.fill();
         p.circle(8, 8, 7);
         p.cut(1.8);
         p.lines({{4.8, 8.2}, {7, 10.5}, {11.2, 5.8}});
     }},
    {"xmark.circle.fill", Tint::failure,
     [](Pen& p) {
         p.fill();
         p.circle(8, 8, 7);
         p.cut(1.8);
         p.line(5.5, 5.5, 10.5, 10.5);
         p.line(10.5, 5.5, 5.5, 10.5);
     }},
    {"minus.circle.fill", Tint::failure,
     [](Pen& p) {
         p.fill();
         p.circle(8, 8, 7);
         p.cut(1.8);
         p.line(4.8, 8, 11.2, 8);
     }},
    {"play.circle", Tint::text,
     [](Pen& p) {
         p.stroke();
         p.circle(8, 8, 6.5);
         p.fill();
         p.polygon({{6.5, 5}, {11.5, 8}, {6.5, 11}});
     }},
    {"stop.circle", Tint::text,
     [](Pen& p) {
         p.stroke();
         p.circle(8, 8, 6.5);
         p.fill();
         p.box(5.5, 5.5, 5, 5, 0.8);
     }},
    {"record.circle", Tint::text,
     [](Pen& p) {
         p.stroke();
         p.circle(8, 8, 6.5);
         p.fill();
         p.circle(8, 8, 3.5);
     }},
    {"doc.on.doc", Tint::text, [](Pen& p) { p.pill(PillSymbol::copy, QRectF(1, 1, 14, 14)); }},
    {"arrow.right.circle", Tint::text,
     [](Pen& p) {
         p.stroke();
         p.circle(8, 8, 6.5);
         p.line(4.8, 8, 11, 8);
         p.lines({{8.3, 5.3}, {11, 8}, {8.3, 10.7}});
     }},
    {"arrow.right", Tint::text,
     [](Pen& p) {
         p.stroke(1.6);
         p.line(2.5, 8, 13, 8);
         p.lines({{9, 4}, {13, 8}, {9, 12}});
     }},
    {"arrow.down", Tint::text,
     [](Pen& p) {
         p.stroke(1.6);
         p.line(8, 2.5, 8, 13);
         p.lines({{4, 9}, {8, 13}, {12, 9}});
     }},
    {"tray", Tint::text,
     [](Pen& p) {
         p.stroke();
         p.polygon({{3.5, 3}, {12.5, 3}, {14.5, 9}, {14.5, 13.5}, {1.5, 13.5}, {1.5, 9}});
         p.lines({{1.5, 9}, {5, 9}, {6, 11}, {10, 11}, {11, 9}, {14.5, 9}});
     }},
    {"ipad", Tint::text,
     [](Pen& p) {
         p.stroke();
         p.box(2.5, 1.5, 11, 13, 1.8);
         p.fill();
         p.circle(8, 12.3, 0.8);
     }},
    {"iphone", Tint::text,
     [](Pen& p) {
         p.stroke();
         p.box(4.5, 1, 7, 14, 1.8);
         p.stroke(1.2);
         p.line(7, 3, 9, 3);
     }},
    {"waveform", Tint::text, [](Pen& p) { p.pill(PillSymbol::waveform, QRectF(1, 1, 14, 14)); }},
    {"mic", Tint::text, [](Pen& p) { p.pill(PillSymbol::microphone, QRectF(1, 1, 14, 14)); }},
    {"gearshape", Tint::text, [](Pen& p) { p.pill(PillSymbol::gearOutline, QRectF(1, 1, 14, 14)); }},
    {"sparkles", Tint::text,
     [](Pen& p) {
         p.fill();
         p.sparkle(6.5, 9.5, 5.5);
         p.sparkle(12.5, 3.5, 2.5);
     }},
    {"textformat", Tint::text,
     [](Pen& p) {
         p.stroke(1.5);
         p.lines({{1.5, 13.5}, {5.5, 2.5}, {9.5, 13.5}});
         p.line(3, 9.5, 8, 9.5);
         p.circle(12.3, 11.2, 2.3);
         p.line(14.6, 8.5, 14.6, 13.5);
     }},
    {"plus", Tint::text,
     [](Pen& p) {
         p.stroke(1.8);
         p.line(8, 2.5, 8, 13.5);
         p.line(2.5, 8, 13.5, 8);
     }},
    {"pencil", Tint::text,
     [](Pen& p) {
         p.stroke(1.4);
         p.polygon({{10.5, 2.5}, {13.5, 5.5}, {5.5, 13.5}, {2, 14}, {2.5, 10.5}});
         p.line(9, 4, 12, 7);
     }},
    {"trash", Tint::text,
     [](Pen& p) {
         p.stroke(1.4);
         p.line(2, 4, 14, 4);
         p.lines({{6, 4}, {6, 2}, {10, 2}, {10, 4}});
         p.lines({{3.5, 4}, {4.5, 14.5}, {11.5, 14.5}, {12.5, 4}});
         p.line(6.5, 6.5, 6.7, 12);
         p.line(9.5, 6.5, 9.3, 12);
     }},
    {"arrow.triangle.2.circlepath", Tint::text,
     [](Pen& p) {
         p.stroke(1.5);
         // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
         // runs from 30 to 165 degrees and the next from 210 to 345, leaving two gaps of 45
         // degrees. The arrowheads below cover the arcs' ends.
         p.painter.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 135 * 16);
         p.painter.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 135 * 16);
         p.fill();
         p.polygon({{0.6, 6}, {5, 6}, {2.8, 8.8}});
         p.polygon({{11, 10}, {15.4, 10}, {13.2, 7.2}});
     }},
    {"cpu", Tint::text,
     [](Pen& p) {
         p.stroke(1.4);
         p.box(3.5, 3.5, 9, 9, 1.5);
         // Each value places one pin on each of the four sides, twelve in all.
         for (const double at : {6.0, 8.0, 10.0}) {
             p.line(at, 1, at, 3.5);
             p.line(at, 12.5, at, 15);
             p.line(1, at, 3.5, at);
             p.line(12.5, at, 15, at);
         }
         p.fill();
         p.box(6, 6, 4, 4, 0.8);
     }},
    {"app", Tint::text,
     [](Pen& p) {
         p.stroke();
         p.box(2, 2, 12, 12, 3);
         p.fill();
         p.circle(8, 8, 2.2);
     }},
    {"app.badge.checkmark", Tint::text,
     [](Pen& p) {
         p.stroke();
         p.box(1.5, 1.5, 10.5, 10.5, 2.5);
         // The order makes the badge stand clear of the square. The cut removes a disc of radius
         // 4.8 (4.3 and half the pen), the fill puts back one of 3.6, so a transparent ring 1.2
         // wide remains; the tick is then cut out of the new disc.
         p.cut(1);
         // cut() sets no brush, and without one only the circle's outline would be cleared.
         p.painter.setBrush(Qt::black);
         p.circle(12, 12, 4.3);
         p.fill();
         p.circle(12, 12, 3.6);
         p.cut(1.3);
         p.lines({{10.3, 12.1}, {11.5, 13.3}, {13.8, 10.8}});
     }},
    {"clock.arrow.circlepath", Tint::text,
     [](Pen& p) {
         p.stroke();
         // The negative span runs clockwise: from 200 degrees through 320 to 240, leaving a gap of
         // 40. The arrowhead below sits at the 200 degree end and points down into the gap.
         p.painter.drawArc(QRectF(2, 2, 12, 12), 200 * 16, -320 * 16);
         p.lines({{8, 4.8}, {8, 8}, {10.5, 9.5}});
         p.fill();
         p.polygon({{0.3, 7.5}, {4.3, 7.5}, {2.3, 10.4}});
     }},
    {"globe", Tint::text,
     [](Pen& p) {
         p.stroke(1.3);
         p.circle(8, 8, 6.5);
         p.painter.drawEllipse(QPointF(8, 8), 3, 6.5);
         p.line(1.5, 8, 14.5, 8);
         p.line(2.8, 4.5, 13.2, 4.5);
         p.line(2.8, 11.5, 13.2, 11.5);
     }},
    {"keyboard", Tint::text,
     [](Pen& p) {
         p.stroke(1.3);
         p.box(1, 3.5, 14, 9, 1.8);
         p.line(5, 10, 11, 10);
         p.fill();
         // A key starts 0.6 left of x and is 1.3 wide: 3.8 gives 3.2 to 4.5.
         for (const double x : {3.8, 6.3, 8.8, 11.3})
             p.box(x - 0.6, 5.6, 1.3, 1.3, 0.3);
         for (const double x : {3.8, 12.2})
             p.box(x - 0.6, 9.4, 1.3, 1.3, 0.3);
     }},
    {"accessibility", Tint::text,
     [](Pen& p) {
         p.stroke(1.3);
         p.circle(8, 8, 6.8);
         p.line(4.8, 6.6, 11.2, 6.6);
         p.lines({{6, 12.5}, {8, 9.5}, {10, 12.5}});
         p.line(8, 6.6, 8, 9.5);
         p.fill();
         p.circle(8, 4.4, 1.2);
     }},
};

// Null for an unknown name, which symbolIcon turns into a null icon.
const Symbol* find(const QString& name) {
    for (const Symbol& symbol : symbols)
        if (name == QLatin1String(symbol.name)) return &symbol;
    return nullptr;
}

// The palette is read at each drawing, not when the icon is made. Disabled is tested first, so a
// warning or status symbol greys out too; being selected changes only the text tint.
QColor ink(const Symbol& symbol, QIcon::Mode mode) {
    const QPalette palette = QApplication::palette();
    if (mode == QIcon::Disabled) return palette.color(QPalette::Disabled, QPalette::WindowText);
    switch (symbol.tint) {
    case Tint::warning:
        return WindowStyle::warning();
    case Tint::success:
        return WindowStyle::success();
    case Tint::failure:
        return WindowStyle::failure();
    case Tint::text:
        break;
    }
    return palette.color(mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText);
}

// Draws its symbol afresh for every size and screen scale asked of it.
class SymbolEngine final : public QIconEngine {
public:
    // An invalid colour means that the symbol's tint decides. The symbol is kept by reference, not
    // copied.
    SymbolEngine(const Symbol& symbol, const QColor& color)
        : symbol_(symbol)
        , color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The picture is made in the screen's own pixels to stay sharp: a 16 by 16 rect at scale 2
        // gets a 32 by 32 picture, drawn back into the 16 by 16 rect.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` counts the screen's pixels, `scale` of them to one of the window's.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const int side = std::min(size.width(), size.height());
        // Nothing can be drawn at such a size or scale, so the answer is a null pixmap.
        if (side <= 0 || scale <= 0) return {};
        QPixmap picture(size);
        // A new pixmap's content is undefined. The transparent fill also gives it the alpha
        // channel that cut() needs.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centres the square grid on the longer side. For 40 by 24 the side is 24, the shift is 8
        // to the right and 0 down, and a grid unit is 1.5 pixels. The shift comes before the
        // scaling because it is in pixels.
        painter.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
        painter.scale(side / 16.0, side / 16.0);
        // A colour given by the caller wins in each mode, even disabled.
        Pen pen{painter, color_.isValid() ? color_ : ink(symbol_, mode)};
        symbol_.draw(pen);
        // The painter must let go of the picture before its pixel ratio is changed and it is
        // returned.
        painter.end();
        // Drawn in the screen's pixels, shown at the window's size.
        picture.setDevicePixelRatio(scale);
        return picture;
    }
    // Any size can be drawn exactly, so the size asked for is the size given.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // The copy shares the table entry and keeps the caller's colour, or its absence.
    QIconEngine* clone() const override { return new SymbolEngine(symbol_, color_); }
    QString key() const override { return QStringLiteral("wordlark-symbol"); }

private:
    const Symbol& symbol_;
    QColor color_;
};

} // namespace

QIcon symbolIcon(const QString& name) {
    // The invalid QColor() tells the engine to use the symbol's tint.
    return symbolIcon(name, QColor());
}

QIcon symbolIcon(const QString& name, const QColor& color) {
    const Symbol* symbol = find(name);
    return symbol ? QIcon(new SymbolEngine(*symbol, color)) : QIcon();
}

} // namespace lark
