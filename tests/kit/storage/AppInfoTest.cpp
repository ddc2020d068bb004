/*
 * Checks how the build's JSON record becomes the version texts shown to the user, and that the
 * running build really has such a record. Decoding comes first, and the text functions then fill
 * in whatever the decoded record lacks.
 */
#include "kit/storage/AppInfo.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(AppInfo, BuildInformationFallsBackPieceByPiece) {
    struct Case {
        const char* name;
        QByteArray json;
        QString version;
        QString summary;
    };
    const QString dot = QString::fromUtf8(" \u00B7 ");
    // A missing key costs only its own piece: without a build the version reads "1.4 (?)" and the
    // commit stays. A value of the wrong type discards the whole record: with the number 27 as
    // build, even the valid version and commit are lost.
    const QList<Case> cases = {
        {"complete", R"({"version":"1.4","build":"27","sha":"0a1b2c"})", "1.4 (27)",
         "Version 1.4 (27)" + dot + "0a1b2c"},
        {"no file", "", "? (?)", "Version ? (?)" + dot + "unknown"},
        {"empty commit", R"({"version":"1.4","build":"27","sha":""})", "1.4 (27)",
         "Version 1.4 (27)" + dot + "unknown"},
        {"a value that is no text", R"({"version":"1.4","build":27,"sha":"0a1b2c"})", "? (?)",
         "Version ? (?)" + dot + "unknown"},
        {"no build number", R"({"version":"1.4","sha":"0a1b2c"})", "1.4 (?)",
         "Version 1.4 (?)" + dot + "0a1b2c"},
        {"not an object", R"(["1.4"])", "? (?)", "Version ? (?)" + dot + "unknown"},
    };
    for (const Case& c : cases) {
        const AppInfo::BuildInfo info = AppInfo::decodeBuildInfo(c.json);
        EXPECT_EQ(AppInfo::version(info), c.version) << c.name;
        EXPECT_EQ(AppInfo::summary(info), c.summary) << c.name;
    }
}

TEST(AppInfo, TheBuildWritesItsVersionAndCommit) {
    const AppInfo::BuildInfo& info = AppInfo::buildInfo();
    // The question mark is what a missing version falls back to, so this fails when the build
    // wrote no record.
    EXPECT_NE(AppInfo::shortVersion(), "?");
    EXPECT_FALSE(info.value("version").isEmpty());
    const QString sha = info.value("sha");
    // 40 is the length of a full Git SHA-1 in hexadecimal; a shortened one would fail.
    EXPECT_TRUE(sha.isEmpty() || sha.size() == 40) << sha.toStdString();
    EXPECT_FALSE(AppInfo::identifier().isEmpty()) << "an update is matched against it";
}

TEST(AppInfo, BuildNumberIsAWholeNumberOrZero) {
    const struct {
        const char* build;
        qint64 expected;
    } cases[] = {{"57", 57}, {"+7", 7}, {"-3", -3}, {"", 0}, {"5a", 0}, {"1.5", 0}, {" 8", 0}};
    // The whole text has to be a number: "5a" gives 0, not 5, and the leading space in " 8" also
    // gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(AppInfo::buildNumber({{"build", c.build}}), c.expected) << c.build;
    EXPECT_EQ(AppInfo::buildNumber({}), 0);
}

TEST(AppInfo, CopyrightAndSite) {
    EXPECT_EQ(AppInfo::copyright(QDate(2026, 3, 1)), QString::fromUtf8("\u00A9 2026 Wordlark"));
    EXPECT_TRUE(AppInfo::site().isValid());
    EXPECT_EQ(AppInfo::site().scheme(), "https");
    EXPECT_FALSE(AppInfo::tagline().isEmpty());
}

} // namespace
} // namespace lark
