/*
 * Checks the stored log of model switches and the notices drawn from it. Each test records
 * switches into a defaults file of its own and reads them back as the log, as the one-time notice
 * or as the settings notice. The one-time notice depends on a second stored value that marks how
 * far switches have been shown. The settings notice depends only on the log, the selected model
 * and the time passed in.
 */
#include "kit/models/ModelNotices.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace lark {
namespace {

const QDateTime start = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// Switch n leads from groq/m<n> to groq/m<n+1> and is dated n seconds after start, so higher
// numbers are newer. A secondsAfterStart of 0 means "use n", not "at start".
ModelSwitch change(int n, ModelSwitch::Kind kind = ModelSwitch::Kind::transcription,
                   qint64 secondsAfterStart = 0) {
    return ModelSwitch{kind, QStringLiteral("groq/m%1").arg(n), QStringLiteral("groq/m%1").arg(n + 1),
                       QStringLiteral("message %1").arg(n),
                       start.addSecs(secondsAfterStart ? secondsAfterStart : n)};
}

class ModelNoticesTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
};

TEST_F(ModelNoticesTest, LogKeepsTheNewestTen) {
    // Eleven records are one more than the log holds, so switch 1 drops out and 2 to 11 remain,
    // oldest first.
    for (int n = 1; n <= 11; ++n)
        ModelNotices::record(defaults, change(n));
    const QList<ModelSwitch> log = ModelNotices::log(defaults);
    ASSERT_EQ(log.size(), 10);
    EXPECT_EQ(log.first(), change(2));
    EXPECT_EQ(log.last(), change(11));
    EXPECT_TRUE(QJsonDocument::fromJson(*defaults.data("lark.modelSwitches")).isArray());
}

TEST_F(ModelNoticesTest, UnreadableLogStartsAfresh) {
    // Valid JSON whose entry lacks required fields. It reads as an empty log, and the next record
    // replaces it instead of failing.
    defaults.setData("lark.modelSwitches", "[{\"kind\":\"transcription\"}]");
    EXPECT_TRUE(ModelNotices::log(defaults).isEmpty());
    ModelNotices::record(defaults, change(1));
    EXPECT_EQ(ModelNotices::log(defaults), QList<ModelSwitch>{change(1)});
}

TEST_F(ModelNoticesTest, EachSwitchIsHandedOutOnce) {
    EXPECT_FALSE(ModelNotices::takeUnshown(defaults));
    ModelNotices::record(defaults, change(1));
    ModelNotices::record(defaults, change(2));
    EXPECT_EQ(ModelNotices::takeUnshown(defaults), change(2)) << "only the newest";
    EXPECT_FALSE(ModelNotices::takeUnshown(defaults));
    ModelNotices::record(defaults, change(3));
    EXPECT_EQ(ModelNotices::takeUnshown(defaults), change(3));
    // The mark is the date of the last switch handed out, in Unix seconds: switch 3 is dated three
    // seconds after start.
    EXPECT_DOUBLE_EQ(*defaults.number("lark.modelSwitches.shown"), double(start.toSecsSinceEpoch() + 3));
}

TEST_F(ModelNoticesTest, SettingsNotice) {
    const ModelSwitch speech = change(1, ModelSwitch::Kind::transcription, 100);
    ModelNotices::record(defaults, speech);
    const qint64 day = 86400;
    // The first row meets every condition: same kind, the replacement still selected, and less
    // than 14 days old. Each later row breaks one of them. The limit itself is excluded, so 14 *
    // 86400 = 1209600 seconds is already too old.
    const struct {
        const char* name;
        ModelSwitch::Kind kind;
        QString selected;
        qint64 age;
        bool shown;
    } cases[] = {
        {"13 days", ModelSwitch::Kind::transcription, speech.toID, 13 * day, true},
        {"exactly 14 days", ModelSwitch::Kind::transcription, speech.toID, 14 * day, false},
        {"another model picked", ModelSwitch::Kind::transcription, "groq/other", day, false},
        {"other kind", ModelSwitch::Kind::cleanup, speech.toID, day, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelNotices::settingsNotice(defaults, c.kind, c.selected, speech.date.addSecs(c.age))
                      .has_value(),
                  c.shown)
            << c.name;
}

// Recording reads the log, adds to it and writes it back, so unguarded threads could overwrite
// each other's entry. Eight stays below the cap of ten, which means a smaller count can only come
// from a lost record. The order of the threads is open, so only the size is checked.
TEST_F(ModelNoticesTest, ConcurrentRecordsLoseNothing) {
    std::vector<std::thread> workers;
    for (int n = 0; n < 8; ++n)
        workers.emplace_back([this, n] { ModelNotices::record(defaults, change(n)); });
    // Every thread must be joined before the log is read, and destroying a joinable std::thread
    // would end the program.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(ModelNotices::log(defaults).size(), 8);
}

} // namespace
} // namespace lark
