/*
 * Checks that grouped integers follow the current locale and that medium-length dates fall on the
 * day of the local time zone.
 */
#include "kit/text/LocalizedFormat.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedLocale.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(LocalizedFormatTest, GroupedInteger) {
    {
        // The inner braces end this locale before the next one is set, so the two do not nest.
        test::ScopedLocale english("en_US");
        EXPECT_EQ(text::groupedInteger(1234567), "1,234,567");
    }
    test::ScopedLocale french("fr_FR");
    // French groups digits with U+202F, a narrow no-break space, so a comparison with plain spaces
    // would fail.
    EXPECT_EQ(text::groupedInteger(1234567), QString::fromUtf8("1\u202F234\u202F567"));
}

TEST(LocalizedFormatTest, MediumDateFallsOnTheLocalDay) {
    test::ScopedLocale english("en_US");
    // 23:30 UTC on 4 January is already 5 January in Berlin, still 4 January in New York.
    const QDateTime moment(QDate(2026, 1, 4), QTime(23, 30), Qt::UTC);
    {
        test::ScopedTimeZone berlin("Europe/Berlin");
        EXPECT_EQ(text::mediumDate(moment), "Jan 5, 2026");
    }
    test::ScopedTimeZone newYork("America/New_York");
    EXPECT_EQ(text::mediumDate(moment), "Jan 4, 2026");
}

} // namespace
} // namespace lark
