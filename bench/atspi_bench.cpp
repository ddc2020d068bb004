// What an insertion and each read of the edit watcher cost through AT-SPI: finding the focused field
// (and the checks an insertion makes on it), a whole insertion until the field shows the text, and
// reading a field of 1,000 and 100,000 characters, in a Qt application on an X display of the
// benchmark's own. Needs the session's accessibility bus
// (scripts/bench starts one).
#include "app/controller/TextInserter.h"
#include "app/platform/QtTimers.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "platform/linux/x11/XTestKeyboard.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/FieldsFixture.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/X11Desktop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

using namespace lark;
using namespace lark::test;

// One Qt application with its text field focused, shared by all benchmarks.
class FocusedField {
public:
    static FocusedField& shared() {
        static FocusedField field;
        return field;
    }

    bool fill(int characters) {
        QString text;
        text.reserve(characters);
        while (text.size() < characters)
            text += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
        text.truncate(characters);
        if (!fixture->set("text", text, characters, characters)) return false;
        return runUntil([&] {
            const AccessibleElement element = accessibility->focusedElement();
            return element && accessibility->value(element).value_or(QString()).size() == characters;
        });
    }

    // Empties the line edit and gives it the focus; the focus is told by the field's text, which is
    // set apart from the other field's first.
    bool focusEmptyLine() {
        const QString marker = QStringLiteral("the line edit");
        if (!fixture->set("line", marker, marker.size(), marker.size())) return false;
        const bool focused = runUntil([&] {
            fixture->focus("text");
            fixture->focus("line");
            return runUntil([&] { return lineIsFocusedWith(marker); }, 1000);
        });
        return focused && clearLine();
    }

    bool clearLine() {
        return fixture->set("line", {}, 0, 0) && runUntil([&] { return lineIsFocusedWith({}); });
    }

    const Workspace& workspace() const { return workspace_; }

private:
    bool lineIsFocusedWith(const QString& text) {
        const AccessibleElement element = accessibility->focusedElement();
        return element && accessibility->value(element).value_or(QStringLiteral("-")) == text;
    }

    FocusedField() {
        if (!server_.isRunning()) {
            problem = "Xvfb is not installed";
            return;
        }
        qputenv("DISPLAY", server_.display());
        accessibility = std::make_unique<AtspiAccessibility>(workspace_);
        if (accessibility->problem()) {
            problem = *accessibility->problem();
            return;
        }
        fixture = std::make_unique<FieldsFixture>(LARK_QT_FIELDS_FIXTURE);
        if (!fixture->isRunning()) {
            problem = "the fixture application did not start";
            return;
        }
        desktop_ = std::make_unique<X11Desktop>();
        desktop_->activate(fixture->window);
        workspace_.frontmost = FrontmostApp{.bundleID = "fixture",
                                            .windowClass = {},
                                            .applicationID = {},
                                            .name = "Fixture",
                                            .pid = desktop_->activeWindowPid()};
        const bool focused = runUntil([&] {
            fixture->focus("line");
            fixture->focus("text");
            return runUntil([&] { return !accessibility->focusedElement().isNull(); }, 1000);
        });
        if (!focused) problem = "the field's focus never reached the accessibility bus";
    }

    // The display outlives everything on it, the workspace the accessibility that asks it.
    PrivateXServer server_;
    FakeWorkspace workspace_;
    std::unique_ptr<X11Desktop> desktop_;

public:
    // Why the benchmarks cannot run; empty when they can.
    QString problem;
    std::unique_ptr<AtspiAccessibility> accessibility;
    std::unique_ptr<FieldsFixture> fixture;
};

void BM_FocusLookup(benchmark::State& state) {
    FocusedField& field = FocusedField::shared();
    if (!field.problem.isEmpty()) {
        state.SkipWithError(field.problem.toStdString().c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(field.accessibility->focusedElement());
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
    for (auto _ : state) {
        const AccessibleElement element = field.accessibility->focusedElement();
        benchmark::DoNotOptimize(field.accessibility->role(element));
        benchmark::DoNotOptimize(field.accessibility->isEditableText(element));
        benchmark::DoNotOptimize(field.accessibility->selection(element));
    }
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
    const AccessibleElement element = field.accessibility->focusedElement();
    for (auto _ : state)
        benchmark::DoNotOptimize(field.accessibility->value(element));
    state.SetBytesProcessed(state.iterations() * characters);
}
BENCHMARK(BM_ReadField)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// The insertion half of key release to text in the field: from handing the text to the inserter until
// it has read the text back from the focused line edit, with every wait of the real timers.
void BM_InsertUntilVerified(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    FocusedField& field = FocusedField::shared();
    if (field.problem.isEmpty() && !field.focusEmptyLine())
        field.problem = "the line edit could not be focused";
    if (!field.problem.isEmpty()) {
        state.SkipWithError(field.problem.toStdString().c_str());
        return;
    }
    XTestKeyboard keyboard;
    QtPasteboard pasteboard;
    QtTimers timers;
    TextInserter inserter(*field.accessibility, keyboard, pasteboard, field.workspace(), timers,
                          [](const QString&) {});
    const QString text = QStringLiteral("Let's meet at the station at five, and please bring the tickets.");
    for (auto _ : state) {
        std::optional<InsertionResult> result;
        std::optional<Clock::time_point> verified;
        const Clock::time_point handed = Clock::now();
        inserter.insert(text, [&](const InsertionResult& done) {
            verified = Clock::now();
            result = done;
        });
        if (!runUntil([&] { return result.has_value(); }) || !result->inserted || result->status) {
            state.SkipWithError("the text was not verified in the field");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*verified - handed).count());
        if (!field.clearLine()) {
            state.SkipWithError("the line edit could not be cleared");
            break;
        }
    }
}
BENCHMARK(BM_InsertUntilVerified)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
