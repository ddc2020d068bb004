/*
 * Pins down the tone setting and the text each tone produces. The first test checks the values
 * that identify a tone, their round trip from and to strings, and the wording shown for them; the
 * second sends sentences through the formatter once per row. The formatter's results are compared
 * exactly, so capitals, end marks and trimming all count.
 */
#include "kit/cleanup/Tone.h"
#include "kit/cleanup/ToneFormatter.h"

#include "tests/support/QtPrinters.h"

#include <QJsonValue>
#include <QSet>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(Tone, RawValuesLabelsAndBlurbs) {
    EXPECT_EQ(allTones.size(), 3u);
    // The order of allTones is fixed at its first place as well as its size.
    EXPECT_EQ(allTones[0], Tone::formal);
    for (Tone tone : allTones)
        EXPECT_EQ(fromRawValue<Tone>(rawValue(tone)), tone);
    EXPECT_EQ(rawValue(Tone::illiterate), "illiterate");
    // Raw values are matched with their case, so the capitalised display form finds no tone.
    EXPECT_FALSE(fromRawValue<Tone>("Formal"));
    EXPECT_EQ(displayName(Tone::casual), "Casual");
    EXPECT_EQ(summary(Tone::formal), "Caps where needed, proper punctuation");
    // The misspellings belong to the expected wording; correcting them here makes the comparison
    // fail.
    EXPECT_EQ(summary(Tone::illiterate), "no cap's no punctuation worse grammar then ever");
    EXPECT_EQ(QJsonValue(rawValue(Tone::casual)).toString(), "casual");
    // Tone has to work as a QSet key: formal is given twice and counted once, which leaves 2.
    EXPECT_EQ(QSet<Tone>({Tone::formal, Tone::formal, Tone::casual}).size(), 2);
}

// Blank input gives an empty string in every tone, so formal does not add a period to nothing.
// Formal turns trailing dots into one period, where casual drops them: "Well..." gives "Well." and
// "Well". Illiterate lowers the case, strips marks and then misspells: "should have" becomes
// "should of", "too" becomes "to" and "cats" becomes "cat's", while "this", "class", "does" and
// "plus" keep their final s.
TEST(ToneFormatter, AppliesEachTone) {
    struct Case {
        const char* name;
        Tone tone;
        QString input;
        QString expected;
    } cases[] = {
        {"formal blank", Tone::formal, " \n\t", ""},
        {"casual blank", Tone::casual, "\n", ""},
        {"illiterate blank", Tone::illiterate, "  ", ""},
        {"formal capital and period", Tone::formal, "hello world", "Hello world."},
        {"formal question", Tone::formal, "Is it done?", "Is it done?"},
        {"formal closing quote", Tone::formal, "He said \"yes\"", "He said \"yes\""},
        {"formal dots", Tone::formal, "Well...", "Well."},
        {"formal ellipsis", Tone::formal, QString::fromUtf8("Wait…"), "Wait."},
        {"formal colon", Tone::formal, "Note:", "Note:."},
        {"formal trims", Tone::formal, "  done \n", "Done."},
        {"casual period", Tone::casual, "See you.", "See you"},
        {"casual dots", Tone::casual, "Well...", "Well"},
        {"casual question", Tone::casual, "Really?", "Really?"},
        {"casual no capital", Tone::casual, "see you", "see you"},
        {"illiterate modal", Tone::illiterate, "I should have gone to the store, it's too late!",
         "i should of gone to the store its to late"},
        {"illiterate contraction", Tone::illiterate, "They could've known.", "they could of known"},
        {"illiterate plural", Tone::illiterate, "The cats sat.", "the cat's sat"},
        {"illiterate exceptions", Tone::illiterate, "this class does plus", "this class does plus"},
        {"illiterate curly apostrophe", Tone::illiterate, QString::fromUtf8("don’t go"), "don't go"},
        {"illiterate edge apostrophe", Tone::illiterate, "'quoted' word", "quoted word"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToneFormatter::apply(c.input, c.tone), c.expected) << c.name;
}

} // namespace
} // namespace lark
