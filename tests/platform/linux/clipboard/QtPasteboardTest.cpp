#include "platform/linux/clipboard/QtPasteboard.h"

#include "tests/support/FieldsFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/X11ClipboardOwner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>

#include <optional>

#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace lark {
// Its formats and texts, for failures; a long text by its start and size, so a failure stays readable.
void PrintTo(const PasteboardSnapshot& snapshot, std::ostream* out) {
    const auto formats = [out](const QList<std::pair<QString, QByteArray>>& list) {
        constexpr qsizetype shown = 80;
        *out << '{';
        for (const auto& [format, bytes] : list) {
            *out << ' ' << format.toStdString() << ": \"" << bytes.left(shown).toStdString() << '"';
            if (bytes.size() > shown) *out << "... (" << bytes.size() << " bytes)";
        }
        *out << " }";
    };
    formats(snapshot.formats);
    if (snapshot.primary) {
        *out << ", primary ";
        formats(*snapshot.primary);
    }
}
} // namespace lark

namespace {

// The clipboard of the test's own X display, shared with a fixture application that copies and reads.
// The snapshot counts the owners' time on a clock that moves only when a slow owner of the test's
// takes its time: however busy the machine, a read never runs out of time unless the owner took it.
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
    PasteboardSnapshot snapshot(PasteSelections selections = PasteSelections::clipboard) {
        return snapshotOf(pasteboard, selections);
    }
    static PasteboardSnapshot snapshotOf(Pasteboard& pasteboard,
                                         PasteSelections selections = PasteSelections::clipboard) {
        auto taken = std::make_shared<std::optional<PasteboardSnapshot>>();
        pasteboard.snapshot(selections, QCoreApplication::instance(),
                            [taken](PasteboardSnapshot made) { *taken = made; });
        EXPECT_TRUE(runUntil([&] { return taken->has_value(); }));
        return taken->value_or(PasteboardSnapshot());
    }

    // The fixture's copy has taken the clipboard over from whoever held it.
    bool fixtureOwnsTheClipboard() {
        return runUntil([&] { return !QGuiApplication::clipboard()->ownsClipboard(); });
    }

    OwnerTime ownerTime;
    QtPasteboard pasteboard{ownerTime.clock()};
    std::unique_ptr<FieldsFixture> fixture;
};

TEST_F(QtPasteboardTest, TextIsOfferedToOtherApplicationsAndOwnedUntilTheyCopy) {
    const Pasteboard::Offer first = pasteboard.setText("first", false, PasteSelections::clipboard);
    const Pasteboard::Offer dictated = pasteboard.setText("dictated 😀", false, PasteSelections::clipboard);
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
    pasteboard.setText("hunter2", true, PasteSelections::clipboard);
    EXPECT_TRUE(fixtureSees("hunter2", ""));
    EXPECT_TRUE(hinted());

    pasteboard.setText("plain", false, PasteSelections::clipboard);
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
         [&] {
             ASSERT_TRUE(fixture->copy("rich 😀 text", "<p>rich <i>😀</i> text</p>"));
             ASSERT_TRUE(fixtureOwnsTheClipboard());
         },
         {{{"text/plain", "rich 😀 text"}}}},
        {"a secret text of this process",
         [&] { pasteboard.setText("hunter2 😀", true, PasteSelections::clipboard); },
         {{{"text/plain", "hunter2 😀"}, {"x-kde-passwordManagerHint", "secret"}}}},
    };
    for (const Case& c : cases) {
        c.copy();
        // One snapshot: a retry would hide a read that comes back empty.
        EXPECT_EQ(snapshot(), c.taken) << c.name;

        pasteboard.setText("dictated", false, PasteSelections::clipboard);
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

// A terminal's paste goes through the primary selection too: the text is offered there, and the user's
// selection is taken and put back only while our text is still there.
TEST_F(QtPasteboardTest, PrimarySelectionIsOfferedTakenAndComesBackWhileOurs) {
    QClipboard* board = QGuiApplication::clipboard();
    ASSERT_TRUE(board->supportsSelection());
    board->setText("the user's selection", QClipboard::Selection);
    board->setText("the user's clipboard", QClipboard::Clipboard);
    const PasteboardSnapshot taken = snapshot(PasteSelections::clipboardAndPrimary);
    EXPECT_EQ(taken, PasteboardSnapshot(
                         {{{"text/plain", "the user's clipboard"}},
                          QList<std::pair<QString, QByteArray>>{{"text/plain", "the user's selection"}}}));
    EXPECT_FALSE(snapshot(PasteSelections::clipboard).primary);

    pasteboard.setText("dictated", false, PasteSelections::clipboardAndPrimary);
    EXPECT_EQ(board->text(QClipboard::Selection), "dictated");
    EXPECT_EQ(board->text(QClipboard::Clipboard), "dictated");
    pasteboard.restore(taken);
    EXPECT_EQ(board->text(QClipboard::Selection), "the user's selection");
    EXPECT_EQ(board->text(QClipboard::Clipboard), "the user's clipboard");

    // A selection made since the paste is the user's: it stays.
    pasteboard.setText("dictated", false, PasteSelections::clipboardAndPrimary);
    board->setText("selected since", QClipboard::Selection);
    pasteboard.restore(taken);
    EXPECT_EQ(board->text(QClipboard::Selection), "selected since");
}

// A large text comes from its owner in pieces, each taken in turn.
TEST_F(QtPasteboardTest, LargeTextHandedOverInPiecesIsTakenWhole) {
    QByteArray large;
    while (large.size() < 3 * X11ClipboardOwner::pieceSize + 123)
        large += "Ünïcödé 😀 text in pieces. ";
    const X11ClipboardOwner owner(X11ClipboardOwner::Answers::textInPieces, large);
    ASSERT_TRUE(owner.ownsClipboard());
    EXPECT_EQ(snapshot(), PasteboardSnapshot({{{"text/plain", large}}}));
    EXPECT_EQ(owner.piecesSent(), 4);
}

// The snapshot's time-out from both sides: an owner that answers within it, or just at it, is read;
// one that answers a moment after it is not.
TEST_F(QtPasteboardTest, SlowOwnerIsReadWithinTheTimeOutAndNotAfterIt) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        milliseconds delay;
        PasteboardSnapshot taken;
    };
    const QList<Case> cases = {
        {"answers within the time-out",
         Pasteboard::snapshotTimeout * 3 / 4,
         {{{"text/plain", "slow but there"}}}},
        {"answers at the time-out", Pasteboard::snapshotTimeout, {{{"text/plain", "slow but there"}}}},
        {"answers just after the time-out", Pasteboard::snapshotTimeout + milliseconds(1), {}},
    };
    for (const Case& c : cases) {
        const X11ClipboardOwner owner(X11ClipboardOwner::Answers::text, "slow but there", c.delay,
                                      &ownerTime);
        ASSERT_TRUE(owner.ownsClipboard()) << c.name;
        EXPECT_EQ(snapshot(), c.taken) << c.name;
    }
}

TEST_F(QtPasteboardTest, EmptyClipboardGivesAnEmptySnapshot) {
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(snapshot().isEmpty());
}

TEST_F(QtPasteboardTest, OwnerThatDoesNotHandItsTextOverGivesAnEmptySnapshotOnceItsTimeIsOver) {
    struct Case {
        const char* name;
        X11ClipboardOwner::Answers answers;
    };
    const QList<Case> cases = {
        {"never answers", X11ClipboardOwner::Answers::nothing},
        {"lists its formats and never sends them", X11ClipboardOwner::Answers::formatsOnly},
    };
    for (const Case& c : cases) {
        // It keeps the reader waiting past the time-out.
        const X11ClipboardOwner owner(c.answers, {}, Pasteboard::snapshotTimeout * 2, &ownerTime);
        ASSERT_TRUE(owner.ownsClipboard()) << c.name;
        EXPECT_TRUE(snapshot().isEmpty()) << c.name;
    }
}

// On the real clock too, an owner that never answers is given up on: the snapshot comes, empty.
TEST_F(QtPasteboardTest, OwnerThatNeverAnswersIsGivenUpOnByTheRealClock) {
    const X11ClipboardOwner owner(X11ClipboardOwner::Answers::nothing);
    ASSERT_TRUE(owner.ownsClipboard());
    QtPasteboard onTheRealClock;
    EXPECT_TRUE(snapshotOf(onTheRealClock).isEmpty());
}

} // namespace
