/*
 * Renders symbols to images and judges them by their pixels: how many are drawn, and in which
 * colour. One helper reduces a picture to these two facts, and the tests compare them with limits,
 * with the palette or with the window style's colours. The first test goes through the whole list
 * of names; the others cover the status colours, scaling, a chosen colour, the disabled look and
 * an unknown name.
 */
#include "app/windows/Symbols.h"

#include "app/windows/WindowStyle.h"
#include "tests/support/WindowFit.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace lark {
namespace {

// How many pixels of `image` are drawn (not transparent), and the most opaque colour among them.
struct Drawn {
    int pixels = 0;
    QColor strongest;
};

// Smoothed edges are partly transparent, so the colour is taken from the most opaque pixel and not
// from an average. Alphas 0, 90, 255 and 255 give 3 pixels and the colour of the first 255, since
// an equal alpha does not replace it. An empty picture gives 0 pixels and an invalid colour.
Drawn drawn(const QImage& image) {
    Drawn result;
    int alpha = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0) continue;
            ++result.pixels;
            if (pixel.alpha() > alpha) {
                alpha = pixel.alpha();
                result.strongest = pixel;
            }
        }
    return result;
}

// Every symbol the windows ask for.
const char* const names[] = {
    "magnifyingglass",
    "text.quote",
    "character.book.closed",
    "chart.bar",
    "sidebar.left",
    "xmark",
    "play.circle",
    "stop.circle",
    "record.circle",
    "doc.on.doc",
    "arrow.right.circle",
    "arrow.right",
    "arrow.down",
    "tray",
    "ipad",
    "iphone",
    "waveform",
    "mic",
    "gearshape",
    "sparkles",
    "textformat",
    "plus",
    "pencil",
    "trash",
    "arrow.triangle.2.circlepath",
    "cpu",
    "app",
    "app.badge.checkmark",
    "clock.arrow.circlepath",
    "globe",
    "keyboard",
    "accessibility",
    "exclamationmark.triangle.fill",
    "checkmark.circle.fill",
    "xmark.circle.fill",
    "minus.circle.fill",
};

TEST(SymbolsTest, EverySymbolIsDrawnWithoutAnIconTheme) {
    // Stays in scope to the end of the test, so the pixmaps too are drawn while it is in force.
    const test::NoIconTheme none;
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    for (const char* name : names) {
        const QIcon icon = symbolIcon(QLatin1String(name));
        ASSERT_FALSE(icon.isNull()) << name;
        const QImage picture = icon.pixmap(16, 16).toImage();
        EXPECT_EQ(picture.size(), QSize(16, 16)) << name;
        const Drawn ink = drawn(picture);
        EXPECT_GE(ink.pixels, 12) << name << ": something is drawn";
        // The limit is 192 of the 256 pixels.
        EXPECT_LE(ink.pixels, 16 * 16 * 3 / 4) << name << ": not a filled square";
        // Thin lines reach full strength at twice the size.
        const QColor strongest = drawn(icon.pixmap(32, 32).toImage()).strongest;
        EXPECT_EQ(strongest.alpha(), 255) << name;
        // Names ending in ".fill" have colours of their own, compared in the next test.
        if (!QLatin1String(name).endsWith(QLatin1String(".fill"))) {
            EXPECT_EQ(strongest.rgb(), text.rgb()) << name << ": in the palette's text colour";
        }
    }
}

TEST(SymbolsTest, TheStatusSymbolsKeepTheirOwnColours) {
    const struct {
        const char* name;
        QColor color;
    } cases[] = {
        {"exclamationmark.triangle.fill", WindowStyle::warning()},
        {"checkmark.circle.fill", WindowStyle::success()},
        {"xmark.circle.fill", WindowStyle::failure()},
        {"minus.circle.fill", WindowStyle::failure()},
    };
    // rgb() leaves the opacity out, so a colour can match even where the strongest pixel is not
    // fully opaque.
    for (const auto& c : cases)
        EXPECT_EQ(drawn(symbolIcon(QLatin1String(c.name)).pixmap(16, 16).toImage()).strongest.rgb(),
                  c.color.rgb())
            << c.name;
}

TEST(SymbolsTest, DrawnSharpAtTheScreensScaleAndInAnyColourAsked) {
    const QIcon icon = symbolIcon(QStringLiteral("pencil"), QColor(0x12, 0x34, 0x56));
    // 16 by 16 at a ratio of 2.0 makes 32 by 32 real pixels.
    const QPixmap doubled = icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(doubled.size(), QSize(32, 32)) << "as many pixels as the screen has";
    EXPECT_EQ(doubled.devicePixelRatio(), 2.0);
    EXPECT_EQ(drawn(doubled.toImage()).strongest.rgb(), QColor(0x12, 0x34, 0x56).rgb());
    // No colour is passed here, so the palette decides, and the Disabled mode takes its disabled
    // group.
    const QPixmap disabled = symbolIcon(QStringLiteral("pencil")).pixmap(QSize(32, 32), QIcon::Disabled);
    EXPECT_EQ(drawn(disabled.toImage()).strongest.rgb(),
              QApplication::palette().color(QPalette::Disabled, QPalette::WindowText).rgb());
}

TEST(SymbolsTest, AnUnknownNameGivesNoIcon) {
    EXPECT_TRUE(symbolIcon(QStringLiteral("no.such.symbol")).isNull());
}

} // namespace
} // namespace lark
