#include "platform/linux/atspi/AtspiAccessibility.h"

#include "app/controller/TextInserter.h"
#include "app/platform/QtTimers.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "platform/linux/x11/XTestKeyboard.h"
#include "tests/support/AccessibilityAnswer.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/FieldsFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/X11ClipboardOwner.h"
#include "tests/support/X11Desktop.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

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

// Why the desktop tests cannot run here; nothing when they can.
std::optional<std::string> desktopMissing() {
    if (QGuiApplication::platformName() != "xcb") return "no X display of the test's own (Xvfb)";
    if (!accessibilityBusRunning()) return "no accessibility bus (run the tests through scripts/test)";
    return std::nullopt;
}

// The text inserter driving the AT-SPI, XTest and clipboard backends on the test's own display.
struct RealDesktop {
    void makeInserter() {
        inserter = std::make_unique<TextInserter>(*accessibility, keyboard, pasteboard, workspace, timers,
                                                  [this](const QString& line) { lines << line; });
    }

    // Starts the service, as Wordlark starting: it has seen no focus event. False when it cannot run.
    bool startService() {
        inserter.reset();
        accessibility.reset();
        accessibility = std::make_unique<AtspiAccessibility>();
        if (accessibility->problem()) return false;
        makeInserter();
        return true;
    }

    InsertionResult insert(const QString& text, int waitMilliseconds = 10'000) {
        std::optional<InsertionResult> result;
        inserter->insert(text, [&](const InsertionResult& done) { result = done; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }, waitMilliseconds));
        return result.value_or(InsertionResult());
    }

    FakeWorkspace workspace;
    X11Desktop desktop;
    std::unique_ptr<AtspiAccessibility> accessibility;
    XTestKeyboard keyboard;
    QtPasteboard pasteboard;
    QtTimers timers;
    QStringList lines;
    std::unique_ptr<TextInserter> inserter;
};

// The real desktop: a fixture application's window made active on the test's own display, its field
// focused.
class AtspiAccessibilityTest : public ::testing::TestWithParam<Toolkit>, protected RealDesktop {
protected:
    void SetUp() override {
        if (const auto missing = desktopMissing()) GTEST_SKIP() << *missing;
        ASSERT_TRUE(startService()) << "the accessibility service did not start";
        fixture = std::make_unique<FieldsFixture>(GetParam().program, GetParam().arguments);
        ASSERT_TRUE(fixture->isRunning()) << "the fixture application did not start";
        desktop.activate(fixture->window);
        workspace.frontmost = FrontmostApp{.bundleID = "fixture",
                                           .windowClass = {},
                                           .applicationID = {},
                                           .name = "Fixture",
                                           .pid = desktop.activeWindowPid()};
        ASSERT_EQ(workspace.frontmost->pid, fixture->pid);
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

    // How the service learns where the field is: from the field's focus event, or by searching the
    // application's tree when it starts only after the field had the focus.
    struct FocusNews {
        const char* name;
        bool searched;
    };
    static inline const QList<FocusNews> bothNews = {{"the service saw the focus arrive", false},
                                                     {"the service started after the focus arrived", true}};
    // `prepare` with a service started anew that learns of the focus as `news` says.
    bool prepareFor(const FocusNews& news, const QString& field, const QString& text, qint64 start,
                    qint64 end) {
        return startService() && prepare(field, text, start, end) && (!news.searched || startService());
    }

    // Fields are told apart by their texts, which the tests keep distinct.
    bool isFocused(const QString& field) {
        const AccessibleElement element = focused();
        if (!element) return false;
        if (field == "password")
            return ask<bool>([element](Accessibility& a) { return a.isPasswordField(element); });
        const QString contents = fixture->contents(field);
        return ask<bool>([element, contents](Accessibility& a) {
            return !a.isPasswordField(element) && a.value(element) == contents;
        });
    }

    template <typename Result> Result ask(std::function<Result(Accessibility&)> question) {
        return answerOf<Result>(*accessibility, std::move(question));
    }
    AccessibleElement focused() {
        const qint64 pid = workspace.frontmost ? workspace.frontmost->pid : 0;
        return ask<AccessibleElement>([pid](Accessibility& a) { return a.focusedElement(pid); });
    }
    std::optional<QString> valueOf(const AccessibleElement& element) {
        return ask<std::optional<QString>>([element](Accessibility& a) { return a.value(element); });
    }

    std::unique_ptr<FieldsFixture> fixture;
};

TEST_P(AtspiAccessibilityTest, FocusedFieldIsFoundAndRead) {
    ASSERT_TRUE(prepare("line", "a😀b cd", 2, 3));
    const AccessibleElement element = focused();
    ASSERT_TRUE(element);
    struct Read {
        bool editable = false;
        bool password = true;
        std::optional<QString> value;
        std::optional<TextRange> selection;
        bool hasParent = false;
    };
    const Read read = ask<Read>([element](Accessibility& a) {
        return Read{a.isEditableText(element), a.isPasswordField(element), a.value(element),
                    a.selection(element), bool(a.parent(element))};
    });
    EXPECT_TRUE(read.editable);
    EXPECT_FALSE(read.password);
    EXPECT_EQ(read.value, "a😀b cd");
    // The selection "b", in UTF-16 units of the value.
    EXPECT_EQ(read.selection, TextRange({3, 4}));
    EXPECT_TRUE(read.hasParent);
}

TEST_P(AtspiAccessibilityTest, FocusInAnotherProcessThanTheActiveWindowsIsNotTaken) {
    ASSERT_TRUE(focus("line"));
    workspace.frontmost->pid = QCoreApplication::applicationPid();
    EXPECT_FALSE(focused());
    workspace.frontmost.reset();
    EXPECT_FALSE(focused());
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
         "Gru\u0308ße 👋🏽 e\u0301", "a😀 Gru\u0308ße 👋🏽 e\u0301 cd"},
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
        EXPECT_EQ(valueOf(result.element), c.after) << c.name;
    }
}

TEST_P(AtspiAccessibilityTest, FieldFocusedBeforeTheServiceStartedIsFoundByAsking) {
    ASSERT_TRUE(prepare("line", "Hello", 5, 5));
    ASSERT_TRUE(startService());

    const InsertionResult result = insert("world.");
    EXPECT_TRUE(result.inserted);
    EXPECT_FALSE(result.status);
    EXPECT_EQ(fixture->contents("line"), "Hello world.");
    EXPECT_EQ(lines,
              QStringList({"[Fixture] attempt 0: text element role=text", "[Fixture] AX insert verified"}));
}

TEST_P(AtspiAccessibilityTest, TwoDictationsInARowReadAsTwoSentences) {
    ASSERT_TRUE(prepare("text", "", 0, 0));
    EXPECT_TRUE(insert("We met today.").inserted);
    EXPECT_TRUE(insert("The meeting went well.").inserted);
    EXPECT_EQ(fixture->contents("text"), "We met today. The meeting went well.");
}

TEST_P(AtspiAccessibilityTest, PasswordFieldIsRecognisedAndTakesTheText) {
    ASSERT_TRUE(prepare("password", "se", 2, 2));
    const AccessibleElement element = focused();
    EXPECT_TRUE(ask<bool>([element](Accessibility& a) { return a.isPasswordField(element); }));
    const InsertionResult result = insert("cr😀t");
    EXPECT_TRUE(result.inserted);
    EXPECT_TRUE(result.passwordField);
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
    const AccessibleElement element = focused();
    const qint64 pid = workspace.frontmost->pid;
    fixture->freeze();
    struct Calls {
        bool firstRead = true;
        qint64 first = 0;
        bool nextRead = true;
        bool focusFound = true;
        qint64 next = 0;
    };
    // The main thread stays free while the service waits.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    const Calls calls = ask<Calls>([element, pid](Accessibility& a) {
        Calls made;
        QElapsedTimer clock;
        clock.start();
        made.firstRead = a.value(element).has_value();
        made.first = clock.restart();
        // Once it has let a call time out, the application is not called for a while.
        made.nextRead = a.value(element).has_value();
        made.focusFound = bool(a.focusedElement(pid));
        made.next = clock.elapsed();
        return made;
    });
    ticker.stop();
    fixture->thaw();
    EXPECT_FALSE(calls.firstRead);
    EXPECT_FALSE(calls.nextRead);
    EXPECT_FALSE(calls.focusFound);
    EXPECT_LT(calls.first, 4 * AtspiAccessibility::callTimeout.count());
    EXPECT_LT(calls.next, AtspiAccessibility::callTimeout.count());
    EXPECT_GT(ticks, 10);
}

TEST_P(AtspiAccessibilityTest, FieldOfAnApplicationThatQuitIsUnreadable) {
    ASSERT_TRUE(focus("line"));
    const AccessibleElement element = focused();
    fixture.reset();
    EXPECT_FALSE(valueOf(element));
    EXPECT_FALSE(ask<std::optional<TextRange>>([element](Accessibility& a) { return a.selection(element); }));
    EXPECT_FALSE(ask<bool>([element](Accessibility& a) { return a.replaceText(element, {0, 0}, "x"); }));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, AtspiAccessibilityTest,
                         ::testing::Values(Toolkit{"Qt", LARK_QT_FIELDS_FIXTURE, {}},
                                           Toolkit{"GTK", "/usr/bin/python3", {LARK_GTK_FIELDS_FIXTURE}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A GTK application in a pid namespace of its own, as a sandbox runs it: its window names its process
// by the id inside the namespace, the accessibility bus by the id outside.
class AtspiSandboxedApplicationTest : public AtspiAccessibilityTest {};

TEST_P(AtspiSandboxedApplicationTest, FieldIsFoundAcrossThePidNamespace) {
    ASSERT_TRUE(prepare("line", "Sandboxed", 9, 9));
    const InsertionResult seen = insert("and found.");
    EXPECT_TRUE(seen.inserted);
    EXPECT_EQ(fixture->contents("line"), "Sandboxed and found.");

    // Also without a focus event: the application's tree is asked.
    ASSERT_TRUE(startService());
    lines.clear();
    const InsertionResult asked = insert("Again.");
    EXPECT_TRUE(asked.inserted);
    EXPECT_FALSE(asked.status);
    EXPECT_EQ(fixture->contents("line"), "Sandboxed and found. Again.");
    EXPECT_EQ(lines.last(), "[Fixture] AX insert verified");
}

INSTANTIATE_TEST_SUITE_P(PidNamespace, AtspiSandboxedApplicationTest,
                         ::testing::Values(Toolkit{"GTK",
                                                   "/usr/bin/unshare",
                                                   {"--pid", "--fork", "--mount-proc", "/usr/bin/python3",
                                                    LARK_GTK_FIELDS_FIXTURE}}),
                         [](const auto& info) { return std::string(info.param.name); });

// One application with two windows: the text goes only to the active one.
class AtspiTwoWindowsTest : public AtspiAccessibilityTest {};

TEST_P(AtspiTwoWindowsTest, TextGoesOnlyIntoTheActiveWindow) {
    struct Case {
        const char* name;
        QString focusInOther;
        QString otherAfterwards;
    };
    const QList<Case> cases = {
        {"a field has the focus there", "other", "Second window."},
        // Nothing there takes text; the paste goes to the active window all the same, never to the field
        // in the first one.
        {"a button has the focus there", "button", ""},
    };
    ASSERT_NE(fixture->otherWindow, 0);
    for (const Case& c : cases) {
        desktop.activate(fixture->window);
        ASSERT_TRUE(prepare("line", "First window", 12, 12)) << c.name;
        desktop.activate(fixture->otherWindow);
        fixture->focus(c.focusInOther);
        lines.clear();
        const InsertionResult result = insert("Second window.");
        EXPECT_TRUE(result.inserted) << c.name;
        EXPECT_EQ(fixture->contents("line"), "First window") << c.name;
        EXPECT_EQ(fixture->contents("other"), c.otherAfterwards) << c.name;
        fixture->set("other", "", 0, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(GTK, AtspiTwoWindowsTest,
                         ::testing::Values(Toolkit{
                             "GTK", "/usr/bin/python3", {LARK_GTK_FIELDS_FIXTURE, "--two-windows"}}),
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

TEST_P(AtspiRefusingFieldTest, PasteGoesOnWithinTheBoundWhateverTheClipboardsOwnerDoes) {
    struct Case {
        const char* name;
        std::optional<X11ClipboardOwner::Answers> stuckOwner;
        QString clipboardAfterwards;
    };
    const QList<Case> cases = {
        {"another application's text comes back", std::nullopt, "theirs 😀"},
        {"owner that never answers", X11ClipboardOwner::Answers::nothing, "dictated"},
        {"owner that lists its formats and never sends them", X11ClipboardOwner::Answers::formatsOnly,
         "dictated"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(prepare("refusing", "", 0, 0)) << c.name;
        std::optional<X11ClipboardOwner> owner;
        if (c.stuckOwner) {
            owner.emplace(*c.stuckOwner);
            ASSERT_TRUE(owner->ownsClipboard()) << c.name;
        } else {
            ASSERT_TRUE(fixture->copy("theirs 😀", "<b>theirs</b>")) << c.name;
        }
        QElapsedTimer clock;
        clock.start();
        const InsertionResult result = insert("dictated");
        const qint64 took = clock.elapsed();
        EXPECT_TRUE(result.inserted) << c.name;
        EXPECT_FALSE(result.status) << c.name;
        EXPECT_EQ(fixture->contents("refusing"), "dictated") << c.name;
        // An owner that does not answer costs the snapshot's time-out, not Qt's 5 s per format: the
        // bound is one such wait, so a loaded machine's slower insertion stays below it.
        EXPECT_LT(took, 5000) << c.name;
        runUntil([&] { return clock.elapsed() > took + 2 * TextInserter::restoreDelay.count(); });
        EXPECT_EQ(fixture->clipboard().value("text"), c.clipboardAfterwards) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Qt, AtspiRefusingFieldTest,
                         ::testing::Values(Toolkit{"Qt", LARK_QT_FIELDS_FIXTURE, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A paragraph in a document that manages its descendants and holds the focus state itself, as an office
// application's document does: the field is found below it and takes the text through the
// accessibility service, with its blank, at the first attempt.
class AtspiManagedDocumentTest : public AtspiAccessibilityTest {};

TEST_P(AtspiManagedDocumentTest, ParagraphIsFoundBelowTheDocumentAndTakesTheText) {
    ASSERT_TRUE(prepare("paragraph", "Please send the report.", 23, 23));
    // Started now, the service has seen no focus event: the application's tree is searched.
    ASSERT_TRUE(startService());
    QElapsedTimer clock;
    clock.start();
    const InsertionResult result = insert("The meeting went well.");
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(result.inserted);
    EXPECT_FALSE(result.unconfirmed);
    EXPECT_FALSE(result.status);
    EXPECT_EQ(fixture->contents("paragraph"), "Please send the report. The meeting went well.");
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith("[Fixture] attempt 0: text element")) << lines.first().toStdString();
    EXPECT_EQ(lines.last(), "[Fixture] AX insert verified");
}

INSTANTIATE_TEST_SUITE_P(Qt, AtspiManagedDocumentTest,
                         ::testing::Values(Toolkit{"Qt", LARK_QT_FIELDS_FIXTURE, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// `stress -c 8` beside the test while it lives (when installed), in a process group of its own that
// ends with it: the search for the focus must find the same field on a loaded machine.
class MachineLoad {
public:
    MachineLoad() {
        if (!QFile::exists("/usr/bin/stress")) return;
        process_.setChildProcessModifier([] { ::setpgid(0, 0); });
        process_.start("/usr/bin/stress", {"-c", "8", "--timeout", "120"});
        if (process_.waitForStarted(5000)) group_ = pid_t(process_.processId());
    }
    ~MachineLoad() {
        if (group_ <= 0) return;
        ::kill(-group_, SIGTERM);
        if (!process_.waitForFinished(5000)) ::kill(-group_, SIGKILL);
        process_.waitForFinished(5000);
    }
    MachineLoad(const MachineLoad&) = delete;
    MachineLoad& operator=(const MachineLoad&) = delete;

private:
    QProcess process_;
    pid_t group_ = 0;
};

// An office application's window: a document that manages its paragraphs behind some 1,600 toolbar
// buttons. The paragraph is found whether or not its focus event was seen, and takes two dictations
// with one blank between them, on a loaded machine.
class AtspiWriterShapedWindowTest : public AtspiAccessibilityTest {};

TEST_P(AtspiWriterShapedWindowTest, ParagraphBehindTheToolbarsIsFoundAndVerifiedUnderLoad) {
    const MachineLoad load;
    for (const FocusNews& c : bothNews) {
        ASSERT_TRUE(prepareFor(c, "paragraph", "", 0, 0)) << c.name;
        lines.clear();
        for (const QString& dictation :
             {QStringLiteral("Please send the report."), QStringLiteral("The meeting went well.")}) {
            const InsertionResult result = insert(dictation);
            EXPECT_TRUE(result.inserted) << c.name << ": " << lines.join('\n').toStdString();
            EXPECT_FALSE(result.unconfirmed) << c.name;
            EXPECT_FALSE(result.status) << c.name;
        }
        EXPECT_EQ(fixture->contents("paragraph"), "Please send the report. The meeting went well.") << c.name;
        EXPECT_EQ(lines.filter("AX insert verified").size(), 2)
            << c.name << ": " << lines.join('\n').toStdString();
        ASSERT_FALSE(lines.isEmpty()) << c.name;
        EXPECT_TRUE(lines.first().startsWith("[Fixture] attempt 0: text element")) << c.name;
    }
}

// The toolbars are searched after the document, yet searched: a field in one of them (a search box) is
// found and takes the dictation.
TEST_P(AtspiWriterShapedWindowTest, FieldInAToolbarIsFound) {
    for (const FocusNews& c : bothNews) {
        ASSERT_TRUE(prepareFor(c, "find", "", 0, 0)) << c.name;
        lines.clear();
        // Searched, the toolbars' buttons before the field take seconds under the sanitizers on a loaded
        // machine: the wait is for the answer, however long, not a bound.
        const InsertionResult result = insert("quarterly report", 60'000);
        EXPECT_TRUE(result.inserted) << c.name;
        EXPECT_FALSE(result.unconfirmed) << c.name << ": " << lines.join('\n').toStdString();
        EXPECT_EQ(fixture->contents("find"), "quarterly report") << c.name;
        EXPECT_EQ(lines, QStringList(
                             {"[Fixture] attempt 0: text element role=text", "[Fixture] AX insert verified"}))
            << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Qt, AtspiWriterShapedWindowTest,
                         ::testing::Values(Toolkit{"Qt", LARK_QT_FIELDS_FIXTURE, {"--writer"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page tab that says it is focused, ahead of the text view that has the focus, as Qt 5 editors show
// themselves: the text view is taken, whether the focus was announced or searched for.
class AtspiFocusedPageTabTest : public AtspiAccessibilityTest {};

TEST_P(AtspiFocusedPageTabTest, TextViewIsTakenOverTheFocusedTab) {
    for (const FocusNews& c : bothNews) {
        ASSERT_TRUE(prepareFor(c, "tabbed", "Dear Sam,", 9, 9)) << c.name;
        lines.clear();
        const InsertionResult result = insert("thanks for the notes.");
        EXPECT_TRUE(result.inserted) << c.name;
        EXPECT_FALSE(result.unconfirmed) << c.name << ": " << lines.join('\n').toStdString();
        EXPECT_EQ(fixture->contents("tabbed"), "Dear Sam, thanks for the notes.") << c.name;
        EXPECT_EQ(lines, QStringList(
                             {"[Fixture] attempt 0: text element role=text", "[Fixture] AX insert verified"}))
            << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Qt, AtspiFocusedPageTabTest,
                         ::testing::Values(Toolkit{"Qt", LARK_QT_FIELDS_FIXTURE, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stock xterm (its default key bindings: no key pastes the clipboard), without accessibility, whose
// window has the focus: the text arrives as a paste of the primary selection, and both selections come
// back.
class TerminalPasteTest : public ::testing::Test, protected RealDesktop {
protected:
    void SetUp() override {
        if (const auto missing = desktopMissing()) GTEST_SKIP() << *missing;
        if (!QFile::exists("/usr/bin/xterm")) GTEST_SKIP() << "xterm is not installed (scripts/install-deps)";
        ASSERT_TRUE(startService()) << "the accessibility service did not start";
        // What reaches the terminal goes to a file as it comes, without waiting for Enter.
        const QString shell = "echo $WINDOWID > '" + folder.filePath("window") + "'; stty -icanon; cat > '" +
                              folder.filePath("typed") + "'";
        terminal.start("/usr/bin/xterm", {"-fa", "Monospace", "-e", "sh", "-c", shell});
        ASSERT_TRUE(terminal.waitForStarted(10000));
        ASSERT_TRUE(runUntil([&] { return !read("window").trimmed().isEmpty(); }));
        window = read("window").trimmed().toULong();
        ASSERT_NE(window, 0u);
        desktop.activate(window);
        workspace.frontmost = FrontmostApp{.bundleID = "xterm",
                                           .windowClass = "XTerm",
                                           .applicationID = {},
                                           .name = "XTerm",
                                           .pid = terminal.processId()};
    }

    void TearDown() override {
        inserter.reset();
        if (terminal.state() != QProcess::NotRunning) {
            terminal.terminate();
            if (!terminal.waitForFinished(5000)) terminal.kill();
            terminal.waitForFinished(5000);
        }
    }

    QString read(const QString& name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir folder;
    QProcess terminal;
    unsigned long window = 0;
};

TEST_F(TerminalPasteTest, TextArrivesOnceWithoutControlCharactersIsUnconfirmedAndTheSelectionsComeBack) {
    QClipboard* board = QGuiApplication::clipboard();
    board->setText("the user's clipboard", QClipboard::Clipboard);
    board->setText("the user's selection", QClipboard::Selection);
    const InsertionResult result = insert("echo dictated");
    EXPECT_TRUE(result.inserted);
    EXPECT_TRUE(result.unconfirmed);
    EXPECT_FALSE(result.element);
    EXPECT_EQ(result.status, TextInserter::unconfirmedStatus(TextInserter::Sent::pasted, "XTerm"));
    EXPECT_TRUE(lines.contains("[XTerm] no accessible field → paste into the active window"));
    EXPECT_TRUE(runUntil([&] { return read("typed") == "echo dictated"; })) << read("typed").toStdString();
    EXPECT_TRUE(runUntil([board] {
        return board->text(QClipboard::Clipboard) == "the user's clipboard" &&
               board->text(QClipboard::Selection) == "the user's selection";
    }));
    // Nothing more reaches the program: no second copy, no control character.
    QElapsedTimer clock;
    clock.start();
    runUntil([&] { return clock.elapsed() > 2 * TextInserter::restoreDelay.count(); });
    EXPECT_EQ(read("typed"), "echo dictated");
}

// A VTE terminal, whose screen and cursor the accessibility service shows: dictations in a row are
// separated by one blank, and each is seen arriving.
class VteTerminalPasteTest : public ::testing::Test, protected RealDesktop {
protected:
    void SetUp() override {
        if (const auto missing = desktopMissing()) GTEST_SKIP() << *missing;
        ASSERT_TRUE(startService()) << "the accessibility service did not start";
        fixture = std::make_unique<FieldsFixture>("/usr/bin/python3",
                                                  QStringList{LARK_VTE_FIXTURE, folder.filePath("typed")});
        ASSERT_TRUE(fixture->isRunning())
            << "the VTE terminal did not start (scripts/install-deps installs gir1.2-vte-2.91)";
        desktop.activate(fixture->window);
        workspace.frontmost = FrontmostApp{.bundleID = "xfce4-terminal",
                                           .windowClass = "Xfce4-terminal",
                                           .applicationID = {},
                                           .name = "Terminal",
                                           .pid = desktop.activeWindowPid()};
        ASSERT_EQ(workspace.frontmost->pid, fixture->pid);
    }

    QString typed() {
        QFile file(folder.filePath("typed"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir folder;
    std::unique_ptr<FieldsFixture> fixture;
};

TEST_F(VteTerminalPasteTest, TwoDictationsAreSeparatedByOneBlank) {
    const InsertionResult first = insert("Please send the report.");
    EXPECT_TRUE(first.inserted);
    ASSERT_TRUE(runUntil([&] { return typed() == "Please send the report."; })) << typed().toStdString();
    const InsertionResult second = insert("The meeting went well.");
    EXPECT_TRUE(second.inserted);
    EXPECT_TRUE(runUntil([&] { return typed() == "Please send the report. The meeting went well."; }))
        << typed().toStdString();
    EXPECT_TRUE(lines.contains("[Terminal] attempt 0: terminal role=terminal"))
        << lines.join('\n').toStdString();
}

// The terminal's screen reflows the line that a dictation makes wrap past its width: each dictation is
// seen arriving all the same, and the user's clipboard and selection come back after each.
TEST_F(VteTerminalPasteTest, DictationThatWrapsPastTheWidthIsSeenArrivingAndTheSelectionsComeBack) {
    QClipboard* board = QGuiApplication::clipboard();
    const QStringList dictations = {
        "Please send the report.",
        "The meeting went well, and everyone agreed to move the launch to the first week of March.",
        "Thanks again.",
    };
    QString expected;
    for (const QString& dictation : dictations) {
        board->setText("the user's clipboard", QClipboard::Clipboard);
        board->setText("the user's selection", QClipboard::Selection);
        lines.clear();
        const InsertionResult result = insert(dictation);
        const std::string name = dictation.toStdString() + "\n" + lines.join('\n').toStdString();
        EXPECT_TRUE(result.inserted) << name;
        EXPECT_FALSE(result.unconfirmed) << name;
        EXPECT_FALSE(result.status) << name;
        EXPECT_EQ(lines.last(), "[Terminal] paste verified") << name;
        expected += (expected.isEmpty() ? "" : " ") + dictation;
        EXPECT_TRUE(runUntil([&] { return typed() == expected; })) << typed().toStdString();
        EXPECT_TRUE(runUntil([board] {
            return board->text(QClipboard::Clipboard) == "the user's clipboard" &&
                   board->text(QClipboard::Selection) == "the user's selection";
        })) << name;
    }
}

} // namespace
