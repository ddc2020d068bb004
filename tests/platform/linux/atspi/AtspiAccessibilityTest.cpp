#include "platform/linux/atspi/AtspiAccessibility.h"

#include "app/controller/TextInserter.h"
#include "app/platform/QtTimers.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "platform/linux/x11/XTestKeyboard.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/FieldsFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/X11Desktop.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace {

bool accessibilityBusRunning() {
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    return address.isValid() && !address.value().isEmpty();
}

struct Toolkit {
    const char* name;
    QString program;
    QStringList arguments;
};

std::ostream& operator<<(std::ostream& out, const Toolkit& toolkit) {
    return out << toolkit.name;
}

// The real desktop: a fixture application's window made active on the test's own display, its field
// focused, and the text inserter driving the AT-SPI, XTest and clipboard backends.
class AtspiAccessibilityTest : public ::testing::TestWithParam<Toolkit> {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X display of the test's own (Xvfb)";
        if (!accessibilityBusRunning())
            GTEST_SKIP() << "no accessibility bus (run the tests through scripts/test)";
        accessibility = std::make_unique<AtspiAccessibility>(workspace);
        ASSERT_FALSE(accessibility->problem()) << accessibility->problem()->toStdString();
        fixture = std::make_unique<FieldsFixture>(GetParam().program, GetParam().arguments);
        ASSERT_TRUE(fixture->isRunning()) << "the fixture application did not start";
        desktop.activate(fixture->window);
        workspace.frontmost = FrontmostApp{.bundleID = "fixture",
                                           .windowClass = {},
                                           .applicationID = {},
                                           .name = "Fixture",
                                           .pid = desktop.activeWindowPid()};
        ASSERT_EQ(workspace.frontmost->pid, fixture->pid);
        inserter = std::make_unique<TextInserter>(*accessibility, keyboard, pasteboard, workspace, timers,
                                                  [this](const QString& line) { lines << line; });
    }

    // Focuses the field and waits until its focus event has arrived. A toolkit whose bridge was still
    // connecting misses the first focus change, so it is moved again until one is seen.
    bool focus(const QString& field) {
        for (int tries = 0; tries < 5; ++tries) {
            fixture->focus(field == "text" ? "line" : "text");
            fixture->focus(field);
            if (runUntil([&] { return isFocused(field); }, 2000)) return true;
        }
        return false;
    }
    // Gives the field its text and selection and the focus. Some toolkits drop a selection when the
    // field loses the focus, so it is made again once the field has it.
    bool prepare(const QString& field, const QString& text, qint64 start, qint64 end) {
        return fixture->set(field, text, start, end) && focus(field) && fixture->set(field, text, start, end);
    }

    // Fields are told apart by their texts, which the tests keep distinct.
    bool isFocused(const QString& field) {
        const AccessibleElement element = accessibility->focusedElement();
        if (!element) return false;
        if (field == "password") return accessibility->isPasswordField(element);
        return !accessibility->isPasswordField(element) &&
               accessibility->value(element) == fixture->contents(field);
    }

    InsertionResult insert(const QString& text) {
        std::optional<InsertionResult> result;
        inserter->insert(text, [&](const InsertionResult& done) { result = done; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or(InsertionResult());
    }

    FakeWorkspace workspace;
    X11Desktop desktop;
    std::unique_ptr<AtspiAccessibility> accessibility;
    std::unique_ptr<FieldsFixture> fixture;
    XTestKeyboard keyboard;
    QtPasteboard pasteboard;
    QtTimers timers;
    QStringList lines;
    std::unique_ptr<TextInserter> inserter;
};

TEST_P(AtspiAccessibilityTest, FocusedFieldIsFoundAndRead) {
    ASSERT_TRUE(prepare("line", "a😀b cd", 2, 3));
    const AccessibleElement element = accessibility->focusedElement();
    ASSERT_TRUE(element);
    EXPECT_TRUE(accessibility->isEditableText(element));
    EXPECT_FALSE(accessibility->isPasswordField(element));
    EXPECT_EQ(accessibility->value(element), "a😀b cd");
    // The selection "b", in UTF-16 units of the value.
    EXPECT_EQ(accessibility->selection(element), TextRange({3, 4}));
    EXPECT_TRUE(accessibility->parent(element));
}

TEST_P(AtspiAccessibilityTest, FocusInAnotherProcessThanTheActiveWindowsIsNotTaken) {
    ASSERT_TRUE(focus("line"));
    workspace.frontmost->pid = QCoreApplication::applicationPid();
    EXPECT_FALSE(accessibility->focusedElement());
    workspace.frontmost.reset();
    EXPECT_FALSE(accessibility->focusedElement());
}

TEST_P(AtspiAccessibilityTest, TextReplacesTheSelectionAtTheCaretInBothFields) {
    struct Case {
        const char* name;
        QString field;
        QString before;
        qint64 start, end;
        QString text;
        QString after;
    };
    const QList<Case> cases = {
        {"line, caret", "line", "Hello !", 6, 6, "world", "Hello world!"},
        {"line, selection, emoji and combining marks", "line", "a😀b cd", 2, 3,
         "Gru\u0308ße 👋🏽 e\u0301", "a😀Gru\u0308ße 👋🏽 e\u0301 cd"},
        {"text, selection over lines", "text", "one\ntwo 😀\nthree", 4, 9, "zwei ✓", "one\nzwei ✓\nthree"},
        {"text, empty", "text", "", 0, 0, "🎉 fin\u0301", "🎉 fin\u0301"},
    };
    for (const Case& c : cases) {
        lines.clear();
        ASSERT_TRUE(prepare(c.field, c.before, c.start, c.end)) << c.name;
        const InsertionResult result = insert(c.text);
        EXPECT_TRUE(result.inserted) << c.name;
        EXPECT_FALSE(result.status) << c.name;
        EXPECT_EQ(fixture->contents(c.field), c.after) << c.name;
        EXPECT_EQ(lines.last(), "[Fixture] AX insert verified") << c.name;
        EXPECT_EQ(accessibility->value(result.element), c.after) << c.name;
    }
}

TEST_P(AtspiAccessibilityTest, PasswordFieldIsRecognisedAndTakesTheText) {
    ASSERT_TRUE(prepare("password", "se", 2, 2));
    const AccessibleElement element = accessibility->focusedElement();
    EXPECT_TRUE(accessibility->isPasswordField(element));
    const InsertionResult result = insert("cr😀t");
    EXPECT_TRUE(result.inserted);
    EXPECT_FALSE(result.status);
    EXPECT_EQ(fixture->contents("password"), "secr😀t");
}

TEST_P(AtspiAccessibilityTest, NoFocusedFieldGivesNothing) {
    workspace.frontmost->pid = QCoreApplication::applicationPid();
    const InsertionResult result = insert("nowhere");
    EXPECT_FALSE(result.inserted);
    EXPECT_FALSE(result.element);
    EXPECT_EQ(lines.last(), "[Fixture] giving up — history/clipboard fallback");
}

TEST_P(AtspiAccessibilityTest, ApplicationThatHangsIsNotWaitedForBeyondTheTimeOut) {
    ASSERT_TRUE(focus("line"));
    const AccessibleElement element = accessibility->focusedElement();
    fixture->freeze();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(accessibility->value(element));
    const qint64 first = clock.restart();
    // Once it has let a call time out, the application is not called for a while.
    EXPECT_FALSE(accessibility->value(element));
    EXPECT_FALSE(accessibility->focusedElement());
    const qint64 next = clock.elapsed();
    fixture->thaw();
    EXPECT_LT(first, 4 * AtspiAccessibility::callTimeout.count());
    EXPECT_LT(next, AtspiAccessibility::callTimeout.count());
}

TEST_P(AtspiAccessibilityTest, FieldOfAnApplicationThatQuitIsUnreadable) {
    ASSERT_TRUE(focus("line"));
    const AccessibleElement element = accessibility->focusedElement();
    fixture.reset();
    EXPECT_FALSE(accessibility->value(element));
    EXPECT_FALSE(accessibility->selection(element));
    EXPECT_FALSE(accessibility->replaceText(element, {0, 0}, "x"));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, AtspiAccessibilityTest,
                         ::testing::Values(Toolkit{"Qt", LARK_QT_FIELDS_FIXTURE, {}},
                                           Toolkit{"GTK", "/usr/bin/python3", {LARK_GTK_FIELDS_FIXTURE}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A field whose accessibility interface takes no text but which takes a paste.
class AtspiRefusingFieldTest : public AtspiAccessibilityTest {};

TEST_P(AtspiRefusingFieldTest, FieldGetsThePasteAndTheClipboardComesBackWhileOurs) {
    ASSERT_TRUE(prepare("refusing", "Hi ", 3, 3));
    QGuiApplication::clipboard()->setText("the user's clipboard");

    const InsertionResult result = insert("there 👋");
    EXPECT_TRUE(result.inserted);
    EXPECT_FALSE(result.status);
    EXPECT_EQ(fixture->contents("refusing"), "Hi there 👋");
    EXPECT_EQ(lines.mid(1),
              QStringList({"[Fixture] AX insert failed or unverified → paste", "[Fixture] paste verified"}));
    EXPECT_TRUE(runUntil([] { return QGuiApplication::clipboard()->text() == "the user's clipboard"; }));
    EXPECT_EQ(fixture->clipboard().value("text"), "the user's clipboard");
}

TEST_P(AtspiRefusingFieldTest, ClipboardSomeoneElseTookIsNotRestored) {
    ASSERT_TRUE(prepare("refusing", "", 0, 0));
    QGuiApplication::clipboard()->setText("the user's clipboard");

    const InsertionResult result = insert("dictated");
    EXPECT_FALSE(result.status);
    fixture->copy("copied in the meantime", "<p>copied in the meantime</p>");
    QElapsedTimer clock;
    clock.start();
    runUntil([&] { return clock.elapsed() > 2 * TextInserter::restoreDelay.count(); });
    EXPECT_EQ(fixture->clipboard().value("text"), "copied in the meantime");
    EXPECT_EQ(fixture->contents("refusing"), "dictated");
}

INSTANTIATE_TEST_SUITE_P(Qt, AtspiRefusingFieldTest,
                         ::testing::Values(Toolkit{"Qt", LARK_QT_FIELDS_FIXTURE, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
