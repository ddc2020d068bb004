/*
 * Adjusts colours until they stand out enough from what lies behind them, and gives widgets their
 * fonts, label looks and focus frames. readable() does the central work: the status colours, the
 * secondary text colour and the application's palette all pass through it. The background comes
 * from the caller or from surface(), which climbs the parents of a widget and finds what
 * setSurface() recorded on a panel. A panel's fill therefore has to be recorded before colours for
 * its contents are asked for.
 */
#include "app/windows/WindowStyle.h"

#include "app/windows/LarkStyle.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace lark::WindowStyle {

// `size` is relative to bodySize, not a point size: passing bodySize gives the application font's
// own size, and twice that doubles it.
QFont textFont(double size, bool bold) {
    QFont made = scaledFont(QApplication::font(), size);
    made.setBold(bold);
    return made;
}

QFont scaledFont(const QFont& body, double size) {
    QFont made = body;
    // A font set in pixels reports a point size of -1, so it is scaled in pixels instead, and kept
    // to at least 1 because Qt refuses a pixel size of zero.
    if (made.pointSizeF() > 0)
        made.setPointSizeF(made.pointSizeF() * size / bodySize);
    else
        made.setPixelSize(std::max(1, qRound(made.pixelSize() * size / bodySize)));
    return made;
}

namespace {

// 4.5:1 is what readers need; the little more leaves room for the lighter edges of anti-aliased
// glyphs, whose darkest pixels then still reach it.
constexpr double readableContrast = 4.7;

QColor windowColor() {
    return QApplication::palette().color(QPalette::Window);
}

// Relative luminance as WCAG defines it, 0 for black and 1 for white. The sRGB curve is undone on
// each channel first, because the weights hold for linear light.
double luminance(const QColor& color) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

// The result is opaque, and `below` is taken to be opaque too. Black at half opacity over white
// gives a middle grey.
QColor drawnOver(const QColor& top, const QColor& below) {
    if (top.alpha() == 255) return top;
    const double a = top.alphaF();
    const auto mix = [a](float upper, float lower) { return a * upper + (1 - a) * lower; };
    return QColor::fromRgbF(mix(top.redF(), below.redF()), mix(top.greenF(), below.greenF()),
                            mix(top.blueF(), below.blueF()));
}

// Runs from 1 for equal colours to 21 for black on white (1.05 / 0.05). Translucent text is
// blended first, since its contrast depends on what shows through.
double contrast(const QColor& text, const QColor& background) {
    const double a = luminance(drawnOver(text, background)) + 0.05;
    const double b = luminance(background) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

QColor readable(const QColor& text, const QColor& background) {
    const QColor drawn = drawnOver(text, background);
    if (contrast(drawn, background) >= readableContrast) return drawn;
    // Toward black on a light background, toward white on a dark one: whichever can reach further.
    const bool darken = contrast(Qt::black, background) >= contrast(Qt::white, background);
    // Hue and saturation are kept and only the lightness moves. A grey has no hue and reports -1,
    // which fromHslF() accepts.
    const float hue = drawn.hslHueF();
    const float saturation = drawn.hslSaturationF();
    float near = drawn.lightnessF();
    float far = darken ? 0 : 1;
    // The lightness nearest the original that still reads, to one of 4096 steps (twelve halvings).
    for (int step = 0; step < 12; ++step) {
        // `far` is either the end of the scale or a lightness that passed, and `near` is on the
        // side that fails. From 0.6 toward black the first try is 0.3: if that reads, the next is
        // 0.45, otherwise 0.15.
        const float middle = (near + far) / 2;
        if (contrast(QColor::fromHslF(hue, saturation, middle), background) >= readableContrast)
            far = middle;
        else
            near = middle;
    }
    QColor made = QColor::fromHslF(hue, saturation, far);
    made = QColor(made.rgb()); // as stored in 8 bits: rounding must not lose the contrast
    const int nudge = darken ? -1 : 1;
    // Stops at black or white as well, because on a background of luminance near 0.18 neither end
    // reaches the wanted ratio: the best there is about 4.6.
    while (contrast(made, background) < readableContrast &&
           made != (darken ? QColor(Qt::black) : QColor(Qt::white)))
        made = QColor(std::clamp(made.red() + nudge, 0, 255), std::clamp(made.green() + nudge, 0, 255),
                      std::clamp(made.blue() + nudge, 0, 255));
    return made;
}

namespace {

const char* const surfaceProperty = "larkSurface";

// What the style fills a group box's inside with, measured by drawing its frame.
QColor groupBoxFill(const QGroupBox& box, const QColor& around) {
    constexpr int side = 64;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // Painted with the surroundings first, so a style that fills the box translucently, or not at
    // all, still gives the colour that is seen.
    image.fill(around);
    QPainter painter(&image);
    QStyleOptionFrame frame;
    frame.initFrom(&box);
    frame.rect = image.rect();
    box.style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &painter, &box);
    painter.end();
    // Below the title's room and inside the frame's rounded border.
    return image.pixelColor(side / 2, side - 12);
}

} // namespace

// The nearest ancestor that declares a fill or is a framed group box decides, starting with the
// widget itself. For a group box the search begins again at its parent, so nested boxes are
// measured over one another.
QColor surface(const QWidget& widget) {
    for (const QWidget* at = &widget; at; at = at->parentWidget()) {
        const QColor declared = at->property(surfaceProperty).value<QColor>();
        if (declared.isValid()) return declared;
        if (const auto* box = qobject_cast<const QGroupBox*>(at); box && !box->isFlat()) {
            const QWidget* outside = box->parentWidget();
            return groupBoxFill(*box, outside ? surface(*outside) : box->palette().color(QPalette::Window));
        }
        // A window's parent is not what lies behind its contents, so the climb ends here.
        if (at->isWindow()) break;
    }
    return widget.palette().color(QPalette::Window);
}

// Records the colour for surface() and paints nothing. The lookup starts at the parent, so a fill
// recorded earlier on this panel is not blended in again. The stored colour is opaque and does not
// follow later changes of the parent.
void setSurface(QWidget& panel, const QColor& fill) {
    const QWidget* outside = panel.parentWidget();
    const QColor under = outside ? surface(*outside) : panel.palette().color(QPalette::Window);
    panel.setProperty(surfaceProperty, drawnOver(fill, under));
}

// The disabled group is left alone, so disabled text keeps its faint look. Placeholder and link
// colours are judged against Base, the background of text fields.
QPalette readablePalette(QPalette palette) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor base = palette.color(group, QPalette::Base);
        palette.setColor(group, QPalette::PlaceholderText,
                         readable(palette.color(group, QPalette::PlaceholderText), base));
        palette.setColor(group, QPalette::Link, readable(palette.color(group, QPalette::Link), base));
        palette.setColor(group, QPalette::LinkVisited,
                         readable(palette.color(group, QPalette::LinkVisited), base));
        // The selection is the background here: it moves until its text reads on it.
        palette.setColor(group, QPalette::Highlight,
                         readable(palette.color(group, QPalette::Highlight),
                                  palette.color(group, QPalette::HighlightedText)));
    }
    return palette;
}

void useReadableLook() {
    // The style goes in first, so that the palette read below includes what the style changed in
    // it. The application takes ownership of the style.
    QApplication::setStyle(new LarkStyle);
    QApplication::setPalette(readablePalette(QApplication::palette()));
}

QColor secondary(const QWidget& widget) {
    return secondary(widget.palette(), surface(widget));
}

QColor secondary(const QPalette& palette, const QColor& background) {
    return readable(palette.color(QPalette::PlaceholderText), background);
}

QColor success(const QColor& background) {
    return readable(QColor(0x1e, 0x9e, 0x3e), background.isValid() ? background : windowColor());
}

QColor failure(const QColor& background) {
    return readable(QColor(0xd7, 0x26, 0x1e), background.isValid() ? background : windowColor());
}

// The orange is a starting point: on white its contrast is about 2.2, so it is darkened, while on
// black, at about 9.5, it stays as it is.
QColor warning(const QColor& background) {
    return readable(QColor(0xff, 0x95, 0x00), background.isValid() ? background : windowColor());
}

// The border is there without focus too, only transparent, so gaining focus changes its colour and
// does not shift the contents. `look` is placed inside the braces, so it must be style sheet
// declarations.
void setFocusFrame(QWidget& widget, const char* type, const QString& look) {
    const QString selector = QLatin1String(type);
    widget.setStyleSheet(selector + QStringLiteral(" { border: 2px solid transparent; border-radius: 3px; ") +
                         look + QStringLiteral(" } ") + selector +
                         QStringLiteral(":focus { border-color: palette(highlight); }"));
}

// Opens a painter on the widget itself, so it is to be called from that widget's paintEvent(),
// with no other painter active on it.
void paintFocusFrame(QWidget& widget) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // A 2 pixel pen reaches 1 pixel to either side of its path; moving the path in by 1 keeps the
    // whole stroke within the widget.
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(1, 1, -1, -1), 3, 3);
}

void setDestructive(QPushButton& button) {
    QPalette palette = button.palette();
    const QColor red = failure(palette.color(QPalette::Button));
    // Disabled is left out, so a button that cannot be pressed does not show the red.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, red);
    button.setPalette(palette);
}

QLabel* plainLabel(const QString& text, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    // Set before the text, so that something like "<b>" in it is shown as typed and not taken for
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    return label;
}

void setLook(QLabel& label, const QFont& font, const QColor& color) {
    label.setFont(font);
    // An invalid colour means the font alone changes and the label goes on following its inherited
    // palette.
    if (!color.isValid()) return;
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

} // namespace lark::WindowStyle
