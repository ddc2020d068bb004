/*
 * Tests the text helpers that judge text by characters and not by UTF-16 units: splitting into
 * graphemes, classifying, trimming, changing case and comparing in normalized form. The inputs mix
 * combining marks, surrogate pairs, joined emoji and unusual spaces, where going by single QChars
 * would give other answers. Empty text is a valid input, giving a count of zero, an empty string
 * or false.
 */
#include "kit/text/CaseMapping.h"
#include "kit/text/CharacterProperties.h"
#include "kit/text/Graphemes.h"
#include "kit/text/Normalization.h"
#include "kit/text/Trimming.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark::text {
namespace {

TEST(Graphemes, CountUserPerceivedCharacters) {
    // The family is three emoji held together by joiners and counts as one. Four regional
    // indicators pair up into two flags, and CR LF is a single grapheme, so "a\r\nb" has three.
    struct Case {
        const char* name;
        QString text;
        qsizetype count;
    } cases[] = {
        {"empty", "", 0},
        {"ascii", "abc", 3},
        {"combining accent", QString::fromUtf8("e\u0301te"), 3},
        {"emoji outside the basic plane", QString::fromUtf8("😀a"), 2},
        {"family emoji", QString::fromUtf8("👨‍👩‍👧"), 1},
        {"flag", QString::fromUtf8("🇩🇪🇫🇷"), 2},
        {"crlf", "a\r\nb", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.name;
        // Joining the pieces has to give back the input, so nothing is lost or repeated at a
        // boundary.
        EXPECT_EQ(graphemes(c.text).join(QString()), c.text) << c.name;
    }
    EXPECT_EQ(firstGrapheme(QString::fromUtf8("e\u0301x")), QString::fromUtf8("e\u0301"));
    // The skin tone is a code point of its own but belongs to the thumb before it.
    EXPECT_EQ(lastGrapheme(QString::fromUtf8("x👍🏽")), QString::fromUtf8("👍🏽"));
    EXPECT_EQ(firstGrapheme(QString()), QString());
}

TEST(CharacterProperties, JudgeTheFirstCodePoint) {
    EXPECT_TRUE(isLetter(QString::fromUtf8("é")));
    // The e decides; the combining accent after it is a mark and would not count as a letter
    // itself.
    EXPECT_TRUE(isLetter(QString::fromUtf8("e\u0301")));
    EXPECT_FALSE(isLetter(QStringLiteral("1")));
    EXPECT_TRUE(isNumber(QString::fromUtf8("½")));
    EXPECT_TRUE(isNumber(QString::fromUtf8("٣")));
    EXPECT_TRUE(isWhitespace(QStringLiteral("\n")));
    // isSpace() leaves out the line breaks that isWhitespace() includes, yet takes the no-break
    // space below.
    EXPECT_FALSE(isSpace(QStringLiteral("\n")));
    EXPECT_TRUE(isSpace(QString::fromUtf8("\u00A0")));
    EXPECT_TRUE(isLineBreak(QString(QChar(0x2029))));
    EXPECT_TRUE(isUppercase(QString::fromUtf8("Ä")));
    EXPECT_TRUE(isLowercase(QString::fromUtf8("ß")));
    EXPECT_FALSE(isUppercase(QStringLiteral("1")));
    // This letter is a surrogate pair, and neither half is a letter alone, so the two have to be
    // joined before judging.
    EXPECT_TRUE(isLetter(firstCodePoint(QString::fromUtf8("𝐀x"))));
    EXPECT_EQ(lastCodePoint(QString::fromUtf8("x😀")), char32_t(0x1F600));
    EXPECT_FALSE(isLetter(QString()));
    EXPECT_TRUE(isOpeningPunctuation(U'('));
    EXPECT_TRUE(isOpeningPunctuation(U'\u201C'));
    EXPECT_FALSE(isOpeningPunctuation(U')'));
    EXPECT_FALSE(isOpeningPunctuation(U'.'));
}

TEST(Trimming, TheTwoSets) {
    const QString text = QString::fromUtf8("\n \t\u00A0 word  \u2003\n");
    EXPECT_EQ(trimWhitespace(text), "word");
    // trimSpaces() stops at a line break. This text begins and ends with one, so even the blanks
    // just inside stay.
    EXPECT_EQ(trimSpaces(text), QString::fromUtf8("\n \t\u00A0 word  \u2003\n"));
    EXPECT_EQ(trimSpaces(QString::fromUtf8(" \t\u00A0word\u2003 ")), "word");
    EXPECT_EQ(trimWhitespace(QStringLiteral("  \n ")), QString());
}

TEST(CaseMapping, RootLocaleFullMapping) {
    EXPECT_EQ(lowercased(QStringLiteral("I WENT")), "i went");
    // Full mapping can lengthen text: ß becomes SS, turning six characters into seven.
    EXPECT_EQ(uppercased(QString::fromUtf8("straße")), "STRASSE");
    EXPECT_EQ(uppercasedFirst(QString::fromUtf8("éte")), QString::fromUtf8("Éte"));
    // Only the base letter changes; the accent stays a separate code point, so the result is not
    // composed into É.
    EXPECT_EQ(uppercasedFirst(QString::fromUtf8("e\u0301te")), QString::fromUtf8("E\u0301te"));
    EXPECT_EQ(uppercasedFirst(QString()), QString());
}

TEST(Normalization, ComposedAndDecomposedCompareEqual) {
    EXPECT_TRUE(equalNFC(QString::fromUtf8("caf\u00E9"), QString::fromUtf8("cafe\u0301")));
    EXPECT_FALSE(equalNFC(QStringLiteral("cafe"), QString::fromUtf8("caf\u00E9")));
    // Two code points become one, which is why the two spellings above compare equal.
    EXPECT_EQ(nfc(QString::fromUtf8("e\u0301")), QString::fromUtf8("\u00E9"));
}

} // namespace
} // namespace lark::text
