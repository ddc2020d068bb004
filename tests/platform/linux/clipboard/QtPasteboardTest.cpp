#include "platform/linux/clipboard/QtPasteboard.h"

#include "tests/support/FieldsFixture.h"
#include "tests/support/QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace {

// The clipboard of the test's own X display, shared with a fixture application that copies and reads.
class QtPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X display of the test's own (Xvfb)";
        fixture = std::make_unique<FieldsFixture>(LARK_QT_FIELDS_FIXTURE);
        ASSERT_TRUE(fixture->isRunning());
    }

    // The fixture learns of a new clipboard owner through an X event that may come after the command
    // that asks it, so it is asked until it sees the content.
    bool fixtureSees(const QString& text, const QString& html) {
        return runUntil([&] {
            const QJsonObject board = fixture->clipboard();
            return board.value("text") == text && board.value("html").toString().contains(html);
        });
    }

    QtPasteboard pasteboard;
    std::unique_ptr<FieldsFixture> fixture;
};

TEST_F(QtPasteboardTest, TextIsOfferedToOtherApplicationsAndOwnedUntilTheyCopy) {
    pasteboard.setText("dictated 😀", false);
    EXPECT_TRUE(pasteboard.holdsOwnContent());
    EXPECT_TRUE(fixtureSees("dictated 😀", ""));
    EXPECT_TRUE(pasteboard.holdsOwnContent());

    ASSERT_TRUE(fixture->copy("theirs", "<b>theirs</b>"));
    EXPECT_TRUE(runUntil([&] { return !pasteboard.holdsOwnContent(); }));
}

TEST_F(QtPasteboardTest, SecretTextCarriesTheHintForClipboardManagers) {
    const auto hinted = [&] {
        return fixture->clipboard().value("formats").toArray().contains("x-kde-passwordManagerHint=secret");
    };
    pasteboard.setText("hunter2", true);
    EXPECT_TRUE(fixtureSees("hunter2", ""));
    EXPECT_TRUE(hinted());

    pasteboard.setText("plain", false);
    EXPECT_TRUE(fixtureSees("plain", ""));
    EXPECT_FALSE(hinted());
}

TEST_F(QtPasteboardTest, AnotherApplicationsContentComesBackWhole) {
    ASSERT_TRUE(fixture->copy("rich 😀 text", "<p>rich <i>😀</i> text</p>"));
    ASSERT_TRUE(runUntil([] { return QGuiApplication::clipboard()->text() == "rich 😀 text"; }));
    const PasteboardSnapshot snapshot = pasteboard.snapshot();
    QStringList formats;
    for (const auto& [format, bytes] : snapshot.formats)
        formats << format;
    EXPECT_TRUE(formats.contains("text/plain")) << formats.join(", ").toStdString();
    EXPECT_TRUE(formats.contains("text/html")) << formats.join(", ").toStdString();
    EXPECT_FALSE(formats.contains("TARGETS"));

    pasteboard.setText("dictated", false);
    EXPECT_TRUE(fixtureSees("dictated", ""));
    pasteboard.restore(snapshot);
    EXPECT_TRUE(pasteboard.holdsOwnContent());
    EXPECT_TRUE(fixtureSees("rich 😀 text", "<i>😀</i>"))
        << fixture->clipboard().value("html").toString().toStdString();
}

TEST_F(QtPasteboardTest, EmptyClipboardGivesAnEmptySnapshot) {
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(pasteboard.snapshot().isEmpty());
}

} // namespace
