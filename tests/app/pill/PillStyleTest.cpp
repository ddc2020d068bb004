/*
 * Checks how a status text becomes a single line that fits a given width. elidedLine() is run over
 * awkward texts with the caption font's metrics, and the result is compared with a flattened copy
 * of the input and with the grapheme boundaries of that copy. No pixel widths of the font are
 * assumed; the test measures them itself.
 */
#include "app/pill/PillStyle.h"

#include "kit/text/Graphemes.h"
#include "tests/support/QtPrinters.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(PillStyleTest, AStatusLineIsOneLineCutBetweenCharacters) {
    const QFontMetrics metrics(PillStyle::captionFont());
    // Several code points joined into one visible character, so a cut inside it would show a
    // different emoji.
    const QString family = QStringLiteral("👩‍👩‍👧‍👦");
    // Two UTF-16 units but one character: a kept part of odd length would lose an accent.
    const QString accented = QStringLiteral("e\u0301");
    struct Case {
        const char* name;
        QString text;
        int width;
    };
    const Case cases[] = {
        {"short text", QStringLiteral("Copied"), 300},
        {"line breaks and tabs", QStringLiteral("Groq said:\nbad\r\nrequest\tnow\u2028end"), 1000},
        {"long text", QString(200, QLatin1Char('w')), 120},
        {"emoji sequences at the cut", QStringLiteral("Heard ") + family.repeated(40), 120},
        {"combining marks at the cut", accented.repeated(200), 90},
        {"markup stays text", QStringLiteral("<b>rate limit</b> <a href='x'>here</a>"), 1000},
        {"nothing fits", QStringLiteral("Transcribing"), 1},
    };
    for (const Case& c : cases) {
        const QString line = PillStyle::elidedLine(c.text, metrics, c.width);
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) ||
                     line.contains(QLatin1Char('\t')) || line.contains(QChar::LineSeparator))
            << c.name;
        // An ellipsis counts as a cut only if the text did not already end with one.
        const bool cut = line.endsWith(QStringLiteral("…")) && !c.text.endsWith(QStringLiteral("…"));
        if (metrics.horizontalAdvance(c.text) <= c.width) {
            EXPECT_FALSE(cut) << c.name;
            // Each break is replaced by one blank, so a text that fits keeps its length.
            EXPECT_EQ(line.size(), c.text.size()) << c.name;
            continue;
        }
        ASSERT_TRUE(cut) << c.name;
        // The ellipsis is a single UTF-16 unit, so dropping one leaves the kept part.
        const QString head = line.chopped(1);
        // When not even one character fits, the ellipsis alone may be wider than the limit, as
        // with width 1.
        EXPECT_TRUE(head.isEmpty() || metrics.horizontalAdvance(line) <= c.width) << c.name;
        // The kept part is whole characters of the flattened text.
        QString flat = c.text;
        // Replacing one for one keeps the offsets equal to those in the elided line.
        for (QChar& character : flat)
            if (character == u'\n' || character == u'\r' || character == u'\t' ||
                character == QChar::LineSeparator)
                character = u' ';
        EXPECT_TRUE(flat.startsWith(head)) << c.name;
        EXPECT_TRUE(text::graphemeBoundaries(flat).contains(head.size())) << c.name;
    }
}

// A carriage return and line feed are two units and give two blanks, hence the double blank
// between b and c.
TEST(PillStyleTest, LineBreaksBecomeBlanks) {
    const QFontMetrics metrics(PillStyle::captionFont());
    EXPECT_EQ(PillStyle::elidedLine(QStringLiteral("a\nb\r\nc\td"), metrics, 1000),
              QStringLiteral("a b  c d"));
}

} // namespace
} // namespace lark
