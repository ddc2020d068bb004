#pragma once

#include "platform/linux/atspi/AtspiAccessibility.h"
#include "tests/support/AccessibilityAnswer.h"
#include "tests/support/FieldsFixture.h"
#include "tests/support/X11Desktop.h"

#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace lark::bench {

// What an insertion into the Qt application meets: nothing in its way; a clipboard owner that never
// answers, while the text goes into the field that takes only a paste; the application stopping to
// answer (SIGSTOP).
enum class Trouble { none, clipboardOwnerNeverAnswers, applicationStopsAnswering };

// Runs a benchmark once for each trouble, its argument named "trouble".
inline void forEachTrouble(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("trouble");
    for (const Trouble trouble :
         {Trouble::none, Trouble::clipboardOwnerNeverAnswers, Trouble::applicationStopsAnswering})
        benchmark->Arg(int(trouble));
}

// A fixture application with text fields (tests/fixtures): its program and arguments.
struct FieldsApplication {
    QString program;
    QStringList arguments;
};

// A fixture application with text fields on the benchmark's display, the Qt one unless told otherwise,
// its window the active one, its fields focused, filled and emptied as the accessibility service sees
// them. Needs the benchmark's own display (DesktopBenchMain) and the accessibility bus.
class FieldsDesktop {
public:
    // Through `accessibility`, or through a service of its own when none is given.
    explicit FieldsDesktop(AtspiAccessibility* accessibility = nullptr,
                           const FieldsApplication& application = {LARK_QT_FIELDS_FIXTURE, {}}) {
        if (!accessibility) {
            ownAccessibility_ = std::make_unique<AtspiAccessibility>();
            accessibility = ownAccessibility_.get();
        }
        accessibility_ = accessibility;
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            problem = "Xvfb is not installed";
            return;
        }
        if (accessibility->problem()) {
            problem = *accessibility->problem();
            return;
        }
        fixture = std::make_unique<test::FieldsFixture>(application.program, application.arguments);
        if (!fixture->isRunning()) {
            problem = "the fixture application did not start";
            return;
        }
        desktop_ = std::make_unique<test::X11Desktop>();
        desktop_->activate(fixture->window);
        pid_ = desktop_->activeWindowPid();
        const bool focused = test::runUntil([&] {
            fixture->focus("line");
            fixture->focus("text");
            return test::runUntil(
                [&] {
                    return ask<bool>([pid = pid_](Accessibility& service) {
                        return !service.focusedElement(pid).isNull();
                    });
                },
                1000);
        });
        if (!focused) problem = "the field's focus never reached the accessibility bus";
    }

    FieldsDesktop(const FieldsDesktop&) = delete;
    FieldsDesktop& operator=(const FieldsDesktop&) = delete;

    // The fixture application's process, as its window says.
    qint64 pid() const { return pid_; }
    AtspiAccessibility& accessibility() { return *accessibility_; }
    // Another service in place of the one given, which is gone.
    void useAccessibility(AtspiAccessibility& accessibility) { accessibility_ = &accessibility; }
    // Makes the application's window the active one again.
    void activate() { desktop_->activate(fixture->window); }

    // A service of its own started anew, which has seen no focus event yet; the one before goes first
    // (libatspi has one dispatch context). Only for a desktop that was given no service.
    AtspiAccessibility& restartAccessibility() {
        ownAccessibility_.reset();
        ownAccessibility_ = std::make_unique<AtspiAccessibility>();
        accessibility_ = ownAccessibility_.get();
        return *accessibility_;
    }

    // Fills the multi-line field with `characters` characters of prose.
    bool fill(int characters) {
        QString text;
        text.reserve(characters);
        while (text.size() < characters)
            text += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
        text.truncate(characters);
        if (!fixture->set("text", text, characters, characters)) return false;
        return test::runUntil([&] {
            return ask<bool>([pid = pid_, characters](Accessibility& service) {
                const AccessibleElement element = service.focusedElement(pid);
                return element && service.value(element).value_or(QString()).size() == characters;
            });
        });
    }

    // Empties the field and gives it the focus; the focus is told by the field's text, which is set
    // apart from the other fields' first.
    bool focusEmpty(const QString& field) {
        const QString marker = "the field " + field;
        if (!fixture->set(field, marker, marker.size(), marker.size())) return false;
        const bool focused = test::runUntil([&] {
            fixture->focus("text");
            fixture->focus(field);
            return test::runUntil([&] { return isFocusedWith(marker); }, 1000);
        });
        return focused && clear(field);
    }

    bool clear(const QString& field) {
        return fixture->set(field, {}, 0, 0) && test::runUntil([&] { return isFocusedWith({}); });
    }

    template <typename Result> Result ask(std::function<Result(Accessibility&)> question) {
        return test::answerOf<Result>(*accessibility_, std::move(question));
    }

    // Why the desktop cannot be used; empty when it can.
    QString problem;
    std::unique_ptr<test::FieldsFixture> fixture;

private:
    bool isFocusedWith(const QString& text) {
        return ask<bool>([pid = pid_, text](Accessibility& service) {
            const AccessibleElement element = service.focusedElement(pid);
            return element && service.value(element).value_or(QStringLiteral("-")) == text;
        });
    }

    std::unique_ptr<AtspiAccessibility> ownAccessibility_;
    AtspiAccessibility* accessibility_ = nullptr;
    std::unique_ptr<test::X11Desktop> desktop_;
    qint64 pid_ = 0;
};

} // namespace lark::bench
