#include "app/windows/DateText.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(DateTextTest, AbbreviatedDateAndShortTimeWithoutSeconds) {
    // The user's locale: month abbreviated, day and year, then hours and minutes without seconds.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString text = abbreviatedDateTime(QDateTime(QDate(2025, 3, 2), QTime(9, 5, 30), Qt::LocalTime));
    EXPECT_TRUE(text.startsWith("Mar 2, 2025, 9:05") && text.endsWith("AM") && !text.contains("30"))
        << text.toStdString();
    QLocale::setDefault(before);
}

} // namespace
} // namespace lark
