#include "platform/linux/clipboard/QtPasteboard.h"

#include "tests/support/FieldsFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/X11ClipboardOwner.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>

#include <optional>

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

    // The snapshot as it arrives on the main thread, whose event loop runs meanwhile (this process may
    // be the clipboard's owner, answering there).
    PasteboardSnapshot snapshot() {
        auto taken = std::make_shared<std::optional<PasteboardSnapshot>>();
        pasteboard.snapshot(QCoreApplication::instance(),
                            [taken](PasteboardSnapshot made) { *taken = made; });
        EXPECT_TRUE(runUntil([&] { return taken->has_value(); }));
        return taken->value_or(PasteboardSnapshot());
    }

    QtPasteboard pasteboard;
    std::unique_ptr<FieldsFixture> fixture;
};

TEST_F(QtPasteboardTest, TextIsOfferedToOtherApplicationsAndOwnedUntilTheyCopy) {
    const Pasteboard::Offer first = pasteboard.setText("first", false);
    const Pasteboard::Offer dictated = pasteboard.setText("dictated 😀", false);
    EXPECT_TRUE(pasteboard.holdsOwnContent());
    EXPECT_TRUE(fixtureSees("dictated 😀", ""));
    EXPECT_TRUE(pasteboard.holdsOwnContent());
    // Only the newest content is still there.
    EXPECT_TRUE(pasteboard.holds(dictated));
    EXPECT_FALSE(pasteboard.holds(first));

    ASSERT_TRUE(fixture->copy("theirs", "<b>theirs</b>"));
    EXPECT_TRUE(runUntil([&] { return !pasteboard.holdsOwnContent(); }));
    EXPECT_FALSE(pasteboard.holds(dictated));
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

TEST_F(QtPasteboardTest, TextAndHintAreTakenAndComeBack) {
    struct Case {
        const char* name;
        std::function<void()> copy;
        PasteboardSnapshot taken;
    };
    const QList<Case> cases = {
        {"another application's text, without its other formats",
         [&] { ASSERT_TRUE(fixture->copy("rich 😀 text", "<p>rich <i>😀</i> text</p>")); },
         {{{"text/plain", "rich 😀 text"}}}},
        {"a secret text of this process",
         [&] { pasteboard.setText("hunter2 😀", true); },
         {{{"text/plain", "hunter2 😀"}, {"x-kde-passwordManagerHint", "secret"}}}},
    };
    for (const Case& c : cases) {
        c.copy();
        ASSERT_TRUE(runUntil([&] { return snapshot() == c.taken; })) << c.name;

        pasteboard.setText("dictated", false);
        EXPECT_TRUE(fixtureSees("dictated", "")) << c.name;
        pasteboard.restore(c.taken);
        EXPECT_TRUE(pasteboard.holdsOwnContent()) << c.name;
        EXPECT_TRUE(fixtureSees(QString::fromUtf8(c.taken.formats.first().second), "")) << c.name;
        EXPECT_EQ(
            fixture->clipboard().value("formats").toArray().contains("x-kde-passwordManagerHint=secret"),
            c.taken.formats.size() == 2)
            << c.name;
    }
}

TEST_F(QtPasteboardTest, EmptyClipboardGivesAnEmptySnapshot) {
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(snapshot().isEmpty());
}

TEST_F(QtPasteboardTest, OwnerThatDoesNotHandItsTextOverGivesAnEmptySnapshotWithinTheTimeOut) {
    struct Case {
        const char* name;
        X11ClipboardOwner::Answers answers;
    };
    const QList<Case> cases = {
        {"never answers", X11ClipboardOwner::Answers::nothing},
        {"lists its formats and never sends them", X11ClipboardOwner::Answers::formatsOnly},
    };
    for (const Case& c : cases) {
        const X11ClipboardOwner owner(c.answers);
        ASSERT_TRUE(owner.ownsClipboard()) << c.name;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(snapshot().isEmpty()) << c.name;
        EXPECT_LT(clock.elapsed(), 4 * Pasteboard::snapshotTimeout.count()) << c.name;
    }
}

} // namespace
