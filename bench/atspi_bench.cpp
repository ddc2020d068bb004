// What an insertion and each read of the edit watcher cost through AT-SPI: finding the focused field
// (and the checks an insertion makes on it), a whole insertion until the field shows the text, and
// reading a field of 1,000 and 100,000 characters, in a Qt application on an X display of the
// benchmark's own; the longest the main thread is held while an insertion goes on, also with a
// clipboard owner that never answers and with an application that stops answering; and finding a
// field focused before the service started; release to text side by side in a window shaped like
// an office document and in a GTK line edit; and whether the user's clipboard comes back around a
// paste when its owner answers slowly. Needs the session's accessibility bus (scripts/bench starts
// one).
#include "app/controller/TextInserter.h"
#include "app/platform/QtTimers.h"
#include "bench/support/FieldsDesktop.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "platform/linux/x11/XTestKeyboard.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/X11ClipboardOwner.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace {

using namespace lark;
using namespace lark::test;
using namespace lark::bench;

// One Qt application with its text field focused, shared by all benchmarks; the inserter takes its
// window for the frontmost one.
class FocusedField : public FieldsDesktop {
public:
    static FocusedField& shared() {
        static FocusedField field;
        return field;
    }

    const Workspace& workspace() const { return workspace_; }

private:
    FocusedField() {
        workspace_.frontmost = FrontmostApp{
            .bundleID = "fixture", .windowClass = {}, .applicationID = {}, .name = "Fixture", .pid = pid()};
    }

    FakeWorkspace workspace_;
};

// The service's calls are timed on its own thread, where they are made.
void BM_FocusLookup(benchmark::State& state) {
    FocusedField& field = FocusedField::shared();
    if (!field.problem.isEmpty()) {
        state.SkipWithError(field.problem.toStdString().c_str());
        return;
    }
    field.ask<bool>([&state, pid = field.pid()](Accessibility& service) {
        for (auto _ : state)
            benchmark::DoNotOptimize(service.focusedElement(pid));
        return true;
    });
}
BENCHMARK(BM_FocusLookup)->Unit(benchmark::kMicrosecond);

// The first attempt of an insertion: the focused element, its role, whether it takes text, and the
// selection the text replaces.
void BM_FocusedFieldChecks(benchmark::State& state) {
    FocusedField& field = FocusedField::shared();
    if (!field.problem.isEmpty()) {
        state.SkipWithError(field.problem.toStdString().c_str());
        return;
    }
    field.ask<bool>([&state, pid = field.pid()](Accessibility& service) {
        for (auto _ : state) {
            const AccessibleElement element = service.focusedElement(pid);
            benchmark::DoNotOptimize(service.role(element));
            benchmark::DoNotOptimize(service.isEditableText(element));
            benchmark::DoNotOptimize(service.selection(element));
        }
        return true;
    });
}
BENCHMARK(BM_FocusedFieldChecks)->Unit(benchmark::kMicrosecond);

void BM_ReadField(benchmark::State& state) {
    FocusedField& field = FocusedField::shared();
    const int characters = int(state.range(0));
    if (field.problem.isEmpty() && !field.fill(characters)) field.problem = "the field could not be filled";
    if (!field.problem.isEmpty()) {
        state.SkipWithError(field.problem.toStdString().c_str());
        return;
    }
    field.ask<bool>([&state, pid = field.pid()](Accessibility& service) {
        const AccessibleElement element = service.focusedElement(pid);
        for (auto _ : state)
            benchmark::DoNotOptimize(service.value(element));
        return true;
    });
    state.SetBytesProcessed(state.iterations() * characters);
}
BENCHMARK(BM_ReadField)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// An inserter on the real backends, into the Qt application's field `target` once it is focused and
// empty; `problem` says why not.
struct FocusedInserter {
    FocusedInserter(FocusedField& field, const QString& target)
        : inserter(field.accessibility(), keyboard, pasteboard, field.workspace(), timers,
                   [](const QString&) {}) {
        if (field.problem.isEmpty() && !field.focusEmpty(target))
            field.problem = "the field could not be focused";
        problem = field.problem;
    }

    XTestKeyboard keyboard;
    QtPasteboard pasteboard;
    QtTimers timers;
    TextInserter inserter;
    QString problem;
    const QString text = QStringLiteral("Let's meet at the station at five, and please bring the tickets.");
};

// Hands `text` to the inserter and waits for the outcome: the seconds until the text was read back in
// the field, or nothing when it was not.
std::optional<double> secondsUntilVerified(TextInserter& inserter, const QString& text) {
    using Clock = std::chrono::steady_clock;
    std::optional<InsertionResult> result;
    std::optional<Clock::time_point> verified;
    const Clock::time_point handed = Clock::now();
    inserter.insert(text, [&](const InsertionResult& done) {
        verified = Clock::now();
        result = done;
    });
    if (!runUntil([&] { return result.has_value(); }) || !result->inserted || result->status)
        return std::nullopt;
    return std::chrono::duration<double>(*verified - handed).count();
}

// The insertion half of key release to text in the field: from handing the text to the inserter until
// it has read the text back from the focused line edit, with every wait of the real timers.
void BM_InsertUntilVerified(benchmark::State& state) {
    FocusedField& field = FocusedField::shared();
    FocusedInserter focused(field, "line");
    if (!focused.problem.isEmpty()) {
        state.SkipWithError(focused.problem.toStdString().c_str());
        return;
    }
    TextInserter& inserter = focused.inserter;
    const QString& text = focused.text;
    for (auto _ : state) {
        const std::optional<double> seconds = secondsUntilVerified(inserter, text);
        if (!seconds) {
            state.SkipWithError("the text was not verified in the field");
            break;
        }
        state.SetIterationTime(*seconds);
        if (!field.clear("line")) {
            state.SkipWithError("the line edit could not be cleared");
            break;
        }
    }
}
BENCHMARK(BM_InsertUntilVerified)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The longest the main thread goes without turning its event loop, from a 1 ms timer's ticks.
class StallProbe {
public:
    StallProbe() {
        ticker_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart() - 1); });
        clock_.start();
        ticker_.start(1);
    }
    qint64 longestMilliseconds() const { return longest_; }

private:
    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// One insertion into the Qt application, from handing the text over until its outcome is back, timed
// by the longest main-thread stall on the way: into the line edit through AT-SPI; into the field that
// takes only a paste while another client holds the clipboard and never hands it over; and into the
// line edit of an application that stops answering (SIGSTOP), whose text goes nowhere and is left to
// the clipboard fallback.
void BM_InsertionMainThreadStall(benchmark::State& state) {
    const auto trouble = Trouble(state.range(0));
    FocusedField& field = FocusedField::shared();
    const QString target = trouble == Trouble::clipboardOwnerNeverAnswers ? "refusing" : "line";
    FocusedInserter focused(field, target);
    if (!focused.problem.isEmpty()) {
        state.SkipWithError(focused.problem.toStdString().c_str());
        return;
    }
    TextInserter& inserter = focused.inserter;
    const QString& text = focused.text;
    qint64 longest = 0;
    for (auto _ : state) {
        std::optional<X11ClipboardOwner> owner;
        if (trouble == Trouble::clipboardOwnerNeverAnswers)
            owner.emplace(X11ClipboardOwner::Answers::nothing);
        if (trouble == Trouble::applicationStopsAnswering) field.fixture->freeze();
        std::optional<InsertionResult> result;
        std::optional<StallProbe> probe(std::in_place);
        inserter.insert(text, [&](const InsertionResult& done) { result = done; });
        const bool finished = runUntil([&] { return result.has_value(); }, 20000);
        const qint64 stall = probe->longestMilliseconds();
        probe.reset();
        if (trouble == Trouble::applicationStopsAnswering) field.fixture->thaw();
        // As ever, the text reaches the field, or the clipboard with a status that says so; an
        // application that does not answer gets nothing, and the text is left to the clipboard fallback.
        const bool expected =
            finished && (trouble == Trouble::applicationStopsAnswering ||
                         (result->inserted && (result->status ? focused.pasteboard.holdsOwnContent()
                                                              : field.fixture->contents(target) == text)));
        if (!expected) {
            const QString why = !finished ? QStringLiteral("no outcome")
                                : result->status
                                    ? *result->status
                                    : "the field holds \"" + field.fixture->contents(target) + "\"";
            state.SkipWithError(("the insertion did not end as it should: " + why).toStdString().c_str());
            break;
        }
        longest = std::max(longest, stall);
        state.SetIterationTime(double(stall) / 1000);
        // The paused application's calls are skipped for a while after it answers again.
        if (trouble == Trouble::applicationStopsAnswering)
            runUntil([] { return false; }, int(AtspiAccessibility::unresponsivePause.count()) + 500);
        if (!field.clear(target)) {
            state.SkipWithError("the field could not be cleared");
            break;
        }
    }
    state.counters["longest_stall_ms"] = double(longest);
}
BENCHMARK(BM_InsertionMainThreadStall)
    ->Apply(forEachTrouble)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The user's clipboard around a paste when its owner is slow: another application holds it and
// answers 150 ms after each request for its text, on the X server's clock (the snapshot allows it
// 200 ms), while the machine may be as busy as it likes. Each round takes the snapshot, puts a
// dictated text on the clipboard and restores the snapshot. Counters: the rounds whose clipboard came
// back as it was, of all rounds, and those whose snapshot came empty (the owner's answer missed the
// bound); the time is the snapshot's.
void BM_SlowOwnersClipboardComesBack(benchmark::State& state) {
    const QByteArray users = "the user's clipboard, slowly handed over";
    QtPasteboard pasteboard;
    int rounds = 0, cameBack = 0, empty = 0;
    for (auto _ : state) {
        std::optional<PasteboardSnapshot> taken;
        QElapsedTimer clock;
        {
            const X11ClipboardOwner owner(X11ClipboardOwner::Answers::text, users,
                                          std::chrono::milliseconds(150));
            if (!owner.ownsClipboard()) {
                state.SkipWithError("the clipboard could not be taken");
                break;
            }
            clock.start();
            pasteboard.snapshot(PasteSelections::clipboard, QCoreApplication::instance(),
                                [&](PasteboardSnapshot made) { taken = std::move(made); });
            if (!runUntil([&] { return taken.has_value(); }, 20000)) {
                state.SkipWithError("no snapshot");
                break;
            }
            state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
            pasteboard.setText("dictated", false, PasteSelections::clipboard);
        }
        pasteboard.restore(*taken);
        ++rounds;
        if (taken->isEmpty()) ++empty;
        if (QGuiApplication::clipboard()->text() == QString::fromUtf8(users)) ++cameBack;
    }
    state.counters["came_back"] = cameBack;
    state.counters["empty_snapshots"] = empty;
    state.counters["rounds"] = rounds;
}
BENCHMARK(BM_SlowOwnersClipboardComesBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// Finding the field that had the focus before the service started, by asking the application's tree:
// the first lookup of a service that saw no focus event. Each round starts the service anew (the
// one before is gone first: libatspi has one dispatch context), so this runs last.
void BM_FocusFoundByAsking(benchmark::State& state) {
    FocusedField& field = FocusedField::shared();
    if (!field.problem.isEmpty()) {
        state.SkipWithError(field.problem.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        if (field.restartAccessibility().problem()) {
            state.SkipWithError("the service did not start");
            break;
        }
        struct Lookup {
            bool found = false;
            qint64 microseconds = 0;
        };
        const Lookup lookup = field.ask<Lookup>([pid = field.pid()](Accessibility& service) {
            QElapsedTimer clock;
            clock.start();
            const bool found = !service.focusedElement(pid).isNull();
            return Lookup{found, clock.nsecsElapsed() / 1000};
        });
        if (!lookup.found) {
            state.SkipWithError("the focused field was not found");
            break;
        }
        state.SetIterationTime(double(lookup.microseconds) / 1e6);
    }
}
BENCHMARK(BM_FocusFoundByAsking)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

// Where release to text is compared: the paragraph of a document that manages its paragraphs, behind
// some 1,600 toolbar buttons (an office application's window, in Qt), and a GTK line edit.
enum class Window { writerShaped, gtkLine };
// How the service learns where the field is: from its focus event, or by searching the application's
// tree when it started after the field had the focus.
enum class FocusNews { announced, searched };

// From handing the text to the inserter until it has read the text back, with every wait of the real
// timers: the insertion half of release to text, where finding the field differs between windows. Each
// searched round starts the shared service anew, so this runs last.
void BM_ReleaseToTextByWindow(benchmark::State& state) {
    const auto window = Window(state.range(0));
    const auto news = FocusNews(state.range(1));
    FocusedField& shared = FocusedField::shared();
    if (!shared.problem.isEmpty()) {
        state.SkipWithError(shared.problem.toStdString().c_str());
        return;
    }
    const FieldsApplication application =
        window == Window::writerShaped
            ? FieldsApplication{LARK_QT_FIELDS_FIXTURE, {QStringLiteral("--writer")}}
            : FieldsApplication{QStringLiteral("/usr/bin/python3"), {LARK_GTK_FIELDS_FIXTURE}};
    const QString target =
        window == Window::writerShaped ? QStringLiteral("paragraph") : QStringLiteral("line");
    FieldsDesktop desktop(&shared.accessibility(), application);
    if (!desktop.problem.isEmpty()) {
        state.SkipWithError(desktop.problem.toStdString().c_str());
        return;
    }
    FakeWorkspace workspace;
    workspace.frontmost = FrontmostApp{.bundleID = "fixture",
                                       .windowClass = {},
                                       .applicationID = {},
                                       .name = "Fixture",
                                       .pid = desktop.pid()};
    XTestKeyboard keyboard;
    QtPasteboard pasteboard;
    QtTimers timers;
    const QString text = QStringLiteral("Let's meet at the station at five, and please bring the tickets.");
    for (auto _ : state) {
        desktop.activate();
        if (!desktop.focusEmpty(target)) {
            state.SkipWithError("the field could not be focused");
            break;
        }
        // A service started anew is ready before the round begins, as one running for a while is.
        if (news == FocusNews::searched && shared.restartAccessibility().problem()) {
            state.SkipWithError("the service did not start");
            break;
        }
        desktop.useAccessibility(shared.accessibility());
        TextInserter inserter(desktop.accessibility(), keyboard, pasteboard, workspace, timers, {});
        const std::optional<double> seconds = secondsUntilVerified(inserter, text);
        if (!seconds || desktop.fixture->contents(target) != text) {
            state.SkipWithError("the text was not verified in the field");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_ReleaseToTextByWindow)
    ->ArgNames({"window", "focus"})
    ->ArgsProduct({{int(Window::writerShaped), int(Window::gtkLine)},
                   {int(FocusNews::announced), int(FocusNews::searched)}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
