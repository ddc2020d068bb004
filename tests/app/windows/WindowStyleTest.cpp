/*
 * Checks the colour rules of WindowStyle by measuring its results rather than comparing them with
 * fixed colours. The contrast function is tested against known ratios first, because the later
 * tests use it to judge adjusted text and the status colours, with 4.5 as the lowest ratio
 * accepted. The last test reads a button's palette for its enabled and disabled states.
 */
#include "app/windows/WindowStyle.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace lark {
namespace {

// Hue in degrees; the difference of two hues the short way round the circle.
double hueDistance(const QColor& a, const QColor& b) {
    // Qt gives hues from 0 to 1, so 0.99 and 0.01 come out 352.8 degrees apart here and 7.2 after
    // the next line. A grey has the hue -1, so comparing it with a real colour means nothing.
    const double d = std::abs(a.hslHueF() - b.hslHueF()) * 360;
    return std::min(d, 360 - d);
}

TEST(WindowStyleTest, ContrastFollowsTheUsualFormula) {
    // The lighter luminance plus 0.05 over the darker plus 0.05: 1.05 / 0.05 = 21, the highest
    // ratio there is.
    EXPECT_NEAR(WindowStyle::contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(WindowStyle::contrast(Qt::white, Qt::white), 1.0, 0.01);
    EXPECT_NEAR(WindowStyle::contrast(QColor(0x88, 0x88, 0x88), QColor(0xEC, 0xEC, 0xEC)), 3.0, 0.05);
    EXPECT_NEAR(WindowStyle::contrast(QColor(0xFF, 0x95, 0x00), Qt::white), 2.2, 0.01);
    // A translucent text counts as drawn over its background.
    EXPECT_NEAR(WindowStyle::contrast(QColor(0, 0, 0, 0), Qt::white), 1.0, 0.01);
}

TEST(WindowStyleTest, TextIsMadeReadableKeepingItsHue) {
    const struct {
        const char* name;
        QColor text;
        QColor background;
        // Which way the text has to move from its drawn lightness: darker on light backgrounds,
        // lighter on dark ones.
        bool darker;
    } cases[] = {
        {"grey caption on a light window", QColor(0x88, 0x88, 0x88), QColor(0xEC, 0xEC, 0xEC), true},
        {"orange on white", QColor(0xFF, 0x95, 0x00), Qt::white, true},
        {"orange on a light window", QColor(0xFF, 0x95, 0x00), QColor(0xEF, 0xEF, 0xEF), true},
        {"red on a light button", QColor(0xD7, 0x26, 0x1E), QColor(0xEF, 0xEF, 0xEF), true},
        {"orange on a dark window", QColor(0xC0, 0x60, 0x00), QColor(0x2A, 0x2A, 0x2A), false},
        {"grey on a dark window", QColor(0x55, 0x55, 0x55), QColor(0x2A, 0x2A, 0x2A), false},
        {"translucent placeholder on white", QColor(0, 0, 0, 0x60), Qt::white, true},
    };
    for (const auto& c : cases) {
        const QColor made = WindowStyle::readable(c.text, c.background);
        EXPECT_GE(WindowStyle::contrast(made, c.background), 4.5) << c.name;
        // The upper bound rules out overshooting: plain black on white would pass the check above
        // with 21 but fail here.
        EXPECT_LT(WindowStyle::contrast(made, c.background), 5.0) << c.name << ": no darker than it needs";
        EXPECT_EQ(made.alpha(), 255) << c.name;
        // Hue is compared only for text with real colour; for greys, low saturation is checked
        // instead.
        if (c.text.hslSaturationF() > 0.1) {
            EXPECT_LE(hueDistance(made, c.text), 3) << c.name;
        } else {
            EXPECT_LE(made.hslSaturationF(), 0.05) << c.name << ": a grey stays grey";
        }
        // A translucent text as drawn: over its background.
        const double a = c.text.alphaF();
        // For the placeholder, alpha 0x60 is about 0.38, so black over white is drawn at a
        // lightness of about 0.62, and the result must be below that. Opaque text has a = 1 and
        // keeps its own lightness.
        const double drawn = a * c.text.lightnessF() + (1 - a) * c.background.lightnessF();
        if (c.darker)
            EXPECT_LT(made.lightnessF(), drawn) << c.name;
        else
            EXPECT_GT(made.lightnessF(), drawn) << c.name;
    }
}

TEST(WindowStyleTest, ReadableTextIsLeftAsItIs) {
    EXPECT_EQ(WindowStyle::readable(Qt::black, Qt::white), QColor(Qt::black));
    // This blue has a ratio of about 6.5 on white, so the limit of 5.0 above applies only to text
    // that had to be changed: readable() doesn't lighten what already passes.
    EXPECT_EQ(WindowStyle::readable(QColor(0x20, 0x60, 0xA0), Qt::white), QColor(0x20, 0x60, 0xA0));
}

TEST(WindowStyleTest, TheStatusColoursReadOnTheWindow) {
    const QColor window = QApplication::palette().color(QPalette::Window);
    for (const QColor& color : {WindowStyle::warning(), WindowStyle::failure(), WindowStyle::success()})
        EXPECT_GE(WindowStyle::contrast(color, window), 4.5) << color.name().toStdString();
    QWidget widget;
    EXPECT_GE(WindowStyle::contrast(WindowStyle::secondary(widget), window), 4.5);
}

TEST(WindowStyleTest, ADestructiveButtonIsRedOnlyWhileItCanBePressed) {
    QPushButton button("Clear All");
    WindowStyle::setDestructive(button);
    const QPalette palette = button.palette();
    const QColor red = palette.color(QPalette::Active, QPalette::ButtonText);
    // Only the hue is compared, which leaves the shade free to be darker or lighter.
    EXPECT_LE(hueDistance(red, QColor(0xD7, 0x26, 0x1E)), 3);
    // The red must stay when the window loses focus; only disabling the button brings back the
    // application's usual colour.
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::ButtonText), red);
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText),
              QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText));
}

} // namespace
} // namespace lark
