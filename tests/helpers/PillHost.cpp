// The pill of an application state on fakes, in a process of its own, so a test can watch it on a real
// X display (DISPLAY, with QT_QPA_PLATFORM=xcb). Reads commands from standard input:
//   idle | recording | hands-free | transcribing   sets the dictation state and refreshes the pill
//   status <text>                                  shows a status line
//   open                                           opens the card
//   top | bottom                                   sets the pill's position
// (any other line changes nothing) and answers each with "ok <pill window> <card window or 0>". Prints "ready
// <pill window>" once the pill is shown, "start" and "finish" for the pill's actions, "expanded <0|1>" when
// the card opens or closes (then "casual <x> <y>", the Casual button's centre on the screen, while it is
// open), and "tone <raw value>" when the tone changes.
#include "app/controller/AppState.h"
#include "app/pill/PillCardView.h"
#include "app/pill/PillController.h"
#include "app/pill/PillView.h"
#include "app/windows/AppIcon.h"
#include "platform/linux/x11/X11DesktopStacking.h"
#include "tests/support/AppStateHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace lark;

namespace {
void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString windowID(const QWidget* window) {
    return window && window->isVisible() ? QString::number(window->winId()) : QStringLiteral("0");
}
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    setAppWindowIcon();
    test::AppStateHarness harness;
    std::unique_ptr<PillController> pill;
    harness.seams.refreshPill = [&] {
        if (pill) pill->update();
    };
    AppState& state = harness.make();
    X11DesktopStacking desktop;

    PillActions actions;
    actions.startHandsFree = [] { say(QStringLiteral("start")); };
    actions.finishTake = [] { say(QStringLiteral("finish")); };
    pill = std::make_unique<PillController>(state, actions, harness.windows, desktop);
    QObject::connect(&state, &AppState::pillExpandedChanged, [&] {
        say(QStringLiteral("expanded ") + (state.pillExpanded() ? "1" : "0"));
        if (PillCardView* card = pill->card(); card && card->isVisible()) {
            QAbstractButton& casual = card->toneButton(Tone::casual);
            const QPoint centre = casual.mapToGlobal(casual.rect().center());
            say(QStringLiteral("casual %1 %2").arg(centre.x()).arg(centre.y()));
        }
    });
    QObject::connect(&state, &AppState::toneChanged, [&] { say("tone " + rawValue(state.tone())); });
    pill->update();
    pill->show();
    say("ready " + windowID(&pill->pill()));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (size <= 0) {
            QApplication::quit();
            return;
        }
        for (const QByteArray& command : QByteArray(buffer, size).split('\n')) {
            if (command.isEmpty()) continue;
            if (command == "idle")
                state.setDictation(DictationState::idle());
            else if (command == "recording")
                state.setDictation(DictationState::recording(false));
            else if (command == "hands-free")
                state.setDictation(DictationState::recording(true));
            else if (command == "transcribing")
                state.setDictation(DictationState::transcribing());
            else if (command.startsWith("status "))
                state.showStatus(QString::fromUtf8(command.mid(7)));
            else if (command == "open")
                state.setPillExpanded(true);
            else if (command == "top" || command == "bottom")
                state.setPillPosition(command == "top" ? PillPosition::top : PillPosition::bottom);
            pill->update();
            say("ok " + windowID(&pill->pill()) + ' ' + windowID(pill->card()));
        }
    });

    const int result = QApplication::exec();
    pill.reset();
    return result;
}
