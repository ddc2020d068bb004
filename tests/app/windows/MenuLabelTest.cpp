#include "app/windows/MenuLabel.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(MenuLabelTest, PlainLabels) {
    struct Case {
        const char* name;
        QString text;
        QString label;
    };
    const Case cases[] = {
        {"plain text stays", "Open Wordlark", "Open Wordlark"},
        {"ampersands doubled", "Stop & Transcribe &&", "Stop && Transcribe &&&&"},
        {"a tab would start the shortcut column", "left\tright", "left right"},
        {"CR LF is one blank", "a\r\nb", "a b"},
        {"every kind of line break", "a\nb\rc\vd\fe\u0085f\u2028g\u2029h", "a b c d e f g h"},
        {"two line feeds are two blanks", "a\n\nb", "a  b"},
        {"rich-text markup is only text", "<b>bold</b>", "<b>bold</b>"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuLabel::plain(c.text), c.label) << c.name;
}

TEST(MenuLabelTest, ExcerptsCutByUserPerceivedCharacters) {
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        QString label;
    };
    const Case cases[] = {
        {"shorter than the limit", "abc", 5, "abc"},
        {"exactly the limit", "abcde", 5, "abcde"},
        {"longer", "abcdef", 5, "abcde…"},
        {"a combining accent stays with its letter", "e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301…"},
        {"a flag is one character", "🇩🇪🇫🇷🇮🇹", 2, "🇩🇪🇫🇷…"},
        {"CR LF is one character, cut and made a blank", "ab\r\ncd", 3, "ab …"},
        {"an ampersand counts once and is doubled", "a&b&c", 3, "a&&b…"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuLabel::excerpt(c.text, c.limit, u"…"), c.label) << c.name;
    EXPECT_EQ(MenuLabel::excerpt(u"abcdef", 3), "abc") << "no ellipsis given";
}

} // namespace
} // namespace lark
