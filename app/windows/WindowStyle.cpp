#include "app/windows/WindowStyle.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace lark::WindowStyle {

QFont textFont(double size, bool bold) {
    QFont made = QApplication::font();
    if (made.pointSizeF() > 0)
        made.setPointSizeF(made.pointSizeF() * size / bodySize);
    else
        made.setPixelSize(qRound(made.pixelSize() * size / bodySize));
    made.setBold(bold);
    return made;
}

namespace {

constexpr double readableContrast = 4.5;

QColor windowColor() {
    return QApplication::palette().color(QPalette::Window);
}

QColor over(const QColor& text, const QColor& background) {
    if (text.alpha() == 255) return text;
    const double a = text.alphaF();
    const auto mix = [a](float top, float bottom) { return a * top + (1 - a) * bottom; };
    return QColor::fromRgbF(mix(text.redF(), background.redF()), mix(text.greenF(), background.greenF()),
                            mix(text.blueF(), background.blueF()));
}

double luminance(const QColor& color) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

double contrast(const QColor& text, const QColor& background) {
    const double a = luminance(over(text, background)) + 0.05;
    const double b = luminance(background) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

QColor readable(const QColor& text, const QColor& background) {
    const QColor drawn = over(text, background);
    if (contrast(drawn, background) >= readableContrast) return drawn;
    // Toward black on a light background, toward white on a dark one: whichever can reach further.
    const bool darken = contrast(Qt::black, background) >= contrast(Qt::white, background);
    const float hue = drawn.hslHueF();
    const float saturation = drawn.hslSaturationF();
    float near = drawn.lightnessF();
    float far = darken ? 0 : 1;
    // The lightness nearest the original that still reads, to the nearest of 256 steps.
    for (int step = 0; step < 12; ++step) {
        const float middle = (near + far) / 2;
        if (contrast(QColor::fromHslF(hue, saturation, middle), background) >= readableContrast)
            far = middle;
        else
            near = middle;
    }
    QColor made = QColor::fromHslF(hue, saturation, far);
    made = QColor(made.rgb()); // as stored in 8 bits: rounding must not lose the contrast
    const int nudge = darken ? -1 : 1;
    while (contrast(made, background) < readableContrast &&
           made != (darken ? QColor(Qt::black) : QColor(Qt::white)))
        made = QColor(std::clamp(made.red() + nudge, 0, 255), std::clamp(made.green() + nudge, 0, 255),
                      std::clamp(made.blue() + nudge, 0, 255));
    return made;
}

QColor secondary(const QWidget& widget) {
    return secondary(widget.palette(), widget.palette().color(QPalette::Window));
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

QColor warning(const QColor& background) {
    return readable(QColor(0xff, 0x95, 0x00), background.isValid() ? background : windowColor());
}

void setDestructive(QPushButton& button) {
    QPalette palette = button.palette();
    const QColor red = failure(palette.color(QPalette::Button));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, red);
    button.setPalette(palette);
}

QLabel* plainLabel(const QString& text, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    return label;
}

void setLook(QLabel& label, const QFont& font, const QColor& color) {
    label.setFont(font);
    if (!color.isValid()) return;
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

} // namespace lark::WindowStyle
