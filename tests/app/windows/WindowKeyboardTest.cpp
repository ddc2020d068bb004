#include "tests/support/EveryWindow.h"
#include "tests/support/FocusShown.h"
#include "tests/support/KeyPress.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace lark {
namespace {

// How many pixels two pictures of the same size differ in.
int changedPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
    return changed;
}

// What `widget` draws with the focus and without it; the text cursor of a field is hidden meanwhile.
std::pair<QImage, QImage> withAndWithoutFocus(QWidget& widget) {
    const int blink = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const QImage focused = widget.grab().toImage();
    widget.clearFocus();
    QCoreApplication::processEvents();
    const QImage plain = widget.grab().toImage();
    QApplication::setCursorFlashTime(blink);
    return {focused, plain};
}

QString describe(QWidget* widget) {
    if (!widget) return QStringLiteral("nothing");
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"") +
           (node ? node->text(QAccessible::Name) : QString()) + QLatin1Char('"');
}

// The control that has the focus when a window opens shows it at once, before any Tab.
TEST(WindowKeyboardTest, TheFirstFocusedControlOfEachWindowShowsItsFocus) {
    test::EveryWindow windows;
    QStringList focusedFirst;
    windows.forEach([&](const QString& name, QWidget& window) {
        if (name.startsWith(u"pill") || name == u"main-dictionary" || name == u"main-usage" ||
            (name.startsWith(u"settings-") && name != u"settings-general") ||
            (name.startsWith(u"onboarding-") && name != u"onboarding-1-welcome"))
            return;
        // As the window manager makes the window that opens the active one.
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        QWidget* focused = window.focusWidget();
        focusedFirst << name + QStringLiteral(": ") + describe(focused);
        if (!focused) return;
        const auto [with, without] = withAndWithoutFocus(*focused);
        EXPECT_GT(changedPixels(with, without), 8)
            << name.toStdString() << ": " << describe(focused).toStdString() << " shows no focus";
        focused->setFocus(Qt::OtherFocusReason);
    });
    for (const char* expected :
         {"main-dictations: QToolButton \"Hide or show the sidebar\"", "settings-general: QTabBar",
          "about: QPushButton", "onboarding-1-welcome: QPushButton \"Continue\""})
        EXPECT_TRUE(
            std::any_of(focusedFirst.cbegin(), focusedFirst.cend(),
                        [&](const QString& line) { return line.startsWith(QLatin1String(expected)); }))
            << expected << "\n  focused first:\n  " << focusedFirst.join("\n  ").toStdString();
}

// The sidebar shows its focus as a frame around the list, wider than a one-pixel line.
TEST(WindowKeyboardTest, TheSidebarsFocusIsMoreThanAThinLine) {
    test::EveryWindow windows;
    std::unique_ptr<MainWindow> main = windows.mainWindow();
    main->bringToFront(WindowFocus::take);
    test::EveryWindow::settle();
    auto* sidebar = main->findChild<QListWidget*>();
    ASSERT_TRUE(sidebar);
    sidebar->setFocus(Qt::TabFocusReason);
    test::EveryWindow::settle();
    const auto [with, without] = withAndWithoutFocus(*sidebar);
    // A one-pixel outline around the current row changes about twice the row's width.
    EXPECT_GT(changedPixels(with, without), 2 * 2 * (sidebar->width() + sidebar->height()) - 32);
}

// At every Tab stop of every window the focus shows as a change a person sees at a glance: pixels that
// change to a colour 3:1 apart from the one before, more than a text cursor's.
TEST(WindowKeyboardTest, EveryTabStopShowsItsFocusAtThreeToOne) {
    test::EveryWindow windows;
    QStringList walked;
    windows.forEach([&](const QString& name, QWidget& window) {
        if (name.startsWith(u"pill-")) return;
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        QWidget* start = window.focusWidget();
        if (!start) {
            test::pressKey(window, QKeyCombination(Qt::Key_Tab));
            start = window.focusWidget();
        }
        ASSERT_TRUE(start) << name.toStdString() << ": nothing takes the focus";
        start->setFocus(Qt::TabFocusReason);
        QList<QWidget*> seen;
        for (QWidget* now = start; now && !seen.contains(now); now = window.focusWidget()) {
            seen << now;
            const QString problem = test::focusShownProblem(*now);
            EXPECT_TRUE(problem.isEmpty()) << name.toStdString() << ": " << problem.toStdString();
            test::pressKey(window, QKeyCombination(Qt::Key_Tab));
        }
        walked << name;
    });
    EXPECT_EQ(walked.size(), 15) << walked.join(' ').toStdString();
}

// How much of `widget` is on screen along each axis: its rectangle clipped by every ancestor up to its
// window, against what of it could show there at most.
struct ShownPart {
    QRect shown;
    QSize mostThatFits;
};
ShownPart shownPart(QWidget& widget) {
    QWidget& window = *widget.window();
    const QRect full(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    QRect clip = window.rect();
    for (QWidget* parent = widget.parentWidget(); parent && parent != &window;
         parent = parent->parentWidget())
        clip &= QRect(parent->mapTo(&window, QPoint(0, 0)), parent->size());
    return {full & clip, full.size().boundedTo(clip.size())};
}

// One round of Tab through `window`, from the control with the focus back to it; `visit` sees each
// stop while it has the focus. Every stop is checked on the way: named, on screen as far as it fits,
// and never a dead end.
QStringList walkTabStops(const QString& name, QWidget& window, const std::function<void(QWidget&)>& visit) {
    QApplication::setActiveWindow(&window);
    QWidget* start = window.focusWidget();
    if (!start) {
        ADD_FAILURE() << name.toStdString() << ": nothing has the focus";
        return {};
    }
    QStringList stops;
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 200; ++i) {
        QWidget* now = window.focusWidget();
        if (!now) {
            ADD_FAILURE() << name.toStdString() << ": the focus left after "
                          << stops.join(" → ").toStdString();
            return stops;
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(now->isVisible()) << name.toStdString() << ": " << describe(now).toStdString();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(now);
        EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty())
            << name.toStdString() << ": an unnamed stop, " << describe(now).toStdString() << " after "
            << stops.join(" → ").toStdString();
        const ShownPart part = shownPart(*now);
        EXPECT_EQ(part.shown.size(), part.mostThatFits)
            << name.toStdString() << ": " << describe(now).toStdString() << " is out of sight, shown "
            << part.shown.width() << "×" << part.shown.height() << " of " << now->width() << "×"
            << now->height();
        visit(*now);
        stops << describe(now);
        test::pressKey(window, QKeyCombination(Qt::Key_Tab));
        if (window.focusWidget() == start) return stops;
        EXPECT_NE(window.focusWidget(), now)
            << name.toStdString() << ": a dead stop, Tab stays on " << describe(now).toStdString();
    }
    ADD_FAILURE() << name.toStdString()
                  << ": Tab never came back: " << stops.mid(0, 30).join(" → ").toStdString();
    return stops;
}

// Each window's Tab stops in the order the eye reads them: top to bottom, left to right. The one
// exception is "Clear All", which acts at once: it comes after its list, so that a Space typed after a
// search or a choice of period never empties the history.
const std::map<QString, QStringList>& visualOrder() {
    static const std::map<QString, QStringList> orders = {
        {"main-dictations",
         {"QToolButton \"Hide or show the sidebar\"", "QListWidget \"Sections\"",
          "QLineEdit \"Search dictations\"", "QListView \"Dictations\"", "QPushButton \"Clear All\""}},
        {"main-dictionary",
         {"QToolButton \"Hide or show the sidebar\"", "QListWidget \"Sections\"",
          "QLineEdit \"Search dictionary\"", "QPushButton \"Add New\"",
          "lark::VocabRow \"Kubernetes, vocabulary word\"", "lark::VocabRow \"kates, replaced with K8s\""}},
        {"main-usage",
         {"QToolButton \"Hide or show the sidebar\"", "QListWidget \"Sections\"", "QPushButton \"Refresh\""}},
        {"settings-general",
         {"QTabBar \"General\"", "QPushButton \"Check Now\"", "QCheckBox \"Check for updates daily\"",
          "lark::FocusWheelComboBox \"Right Super\"", "QCheckBox \"Double-tap for hands-free mode\"",
          "QCheckBox \"Remove filler words (“um”, “uh”, “you know” asides)\"",
          "QRadioButton \"Formal — Caps where needed, proper punctuation\"",
          "QCheckBox \"Learn corrections from your edits\"", "QPushButton \"Top of screen\"",
          "QCheckBox \"Launch at login\"", "QCheckBox \"Show icon in taskbar\"",
          "QPushButton \"User Guide…\"", "QPushButton \"About Wordlark\""}},
        {"settings-models",
         {"QTabBar \"Models\"", "lark::FocusWheelComboBox \"Groq Whisper Large v3 Turbo  ($0.04/hr)\"",
          "lark::FocusWheelComboBox \"Basic (rules only)\"", "QLineEdit \"Groq\"", "QLineEdit \"OpenAI\"",
          "QLineEdit \"ElevenLabs\"", "QLineEdit \"Deepgram\"", "QLineEdit \"Anthropic\""}},
        {"settings-dictionary", {"QTabBar \"Dictionary\"", "QPushButton \"Open Dictionary…\""}},
        {"settings-apps", {"QTabBar \"Apps\"", "QPushButton \"Add App…\""}},
        {"settings-history",
         {"QTabBar \"History\"", "QCheckBox \"Keep audio of the last 5 dictations (debugging)\"",
          "lark::FocusWheelComboBox \"30 days\"", "QListView \"Dictations\"", "QPushButton \"Clear All\""}},
        {"about", {"QPushButton \"wordlark.app\""}},
        {"user-guide", {"lark::UserGuideBrowser \"User guide\""}},
        {"dictionary-sheet",
         {"QCheckBox \"Correct a misspelling\"",
          "QLineEdit \"What the model types (comma-separate multiple)\"", "QLineEdit \"What it should be\"",
          "QPushButton \"Cancel\"", "QPushButton \"Save\""}},
        {"add-apps",
         {"QLineEdit \"Search applications\"", "QListWidget \"Applications\"", "QPushButton \"Browse…\"",
          "QPushButton \"Cancel\""}},
        {"onboarding-1-welcome", {"QPushButton \"Continue\""}},
        {"onboarding-2-permissions", {"QPushButton \"Back\"", "QPushButton \"Continue\""}},
        {"onboarding-3-model",
         {"lark::ProviderRow \"Groq\"", "QComboBox \"Whisper Large v3 Turbo  ($0.04/hr)\"",
          "QPushButton \"Open console.groq.com\"", "QLineEdit \"Groq API key\"", "QPushButton \"Back\"",
          "QPushButton \"Skip for now\""}},
    };
    return orders;
}

TEST(WindowKeyboardTest, TabFollowsTheVisualOrderAndEveryStopIsNamedAndInSight) {
    test::EveryWindow windows;
    QStringList walked;
    windows.forEach([&](const QString& name, QWidget& window) {
        if (name.startsWith(u"pill")) return;
        // Pages scrolled to their end, as the user may have left them: the first stops must come into
        // view as Tab reaches them.
        for (QScrollArea* area : window.findChildren<QScrollArea*>())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        // The key field waits for the keyring's first answer.
        if (auto* onboarding = qobject_cast<OnboardingView*>(&window); onboarding && onboarding->modelStep())
            test::runEventLoopUntil([&] { return onboarding->modelStep()->keysLoaded(); },
                                    std::chrono::seconds(10));
        const QStringList stops = walkTabStops(name, window, [](QWidget&) {});
        walked << name;
        const auto expected = visualOrder().find(name);
        if (expected == visualOrder().end()) {
            ADD_FAILURE() << name.toStdString() << ": no visual order to compare with; Tab goes\n    "
                          << stops.join("\n    ").toStdString();
            return;
        }
        // Tab goes round: the round is read from the table's first stop on.
        QStringList round = stops;
        if (const qsizetype first = round.indexOf(expected->second.value(0)); first > 0)
            round = round.mid(first) + round.mid(0, first);
        EXPECT_EQ(round, expected->second) << name.toStdString();
    });
    EXPECT_EQ(walked.size(), qsizetype(visualOrder().size())) << walked.join(", ").toStdString();
}

// "Clear All" follows its list wherever it appears, so a Space typed after a search never empties the
// history.
TEST(WindowKeyboardTest, ClearAllComesRightAfterItsList) {
    test::EveryWindow windows;
    int places = 0;
    windows.forEach([&](const QString& name, QWidget& window) {
        if (name != u"main-dictations" && name != u"settings-history") return;
        ++places;
        const QStringList stops = walkTabStops(name, window, [](QWidget&) {});
        const qsizetype list = stops.indexOf("QListView \"Dictations\"");
        const qsizetype clearAll = stops.indexOf("QPushButton \"Clear All\"");
        ASSERT_GE(list, 0) << name.toStdString() << ": " << stops.join(" → ").toStdString();
        EXPECT_EQ(clearAll, list + 1) << name.toStdString() << ": " << stops.join(" → ").toStdString();
        if (name == u"main-dictations") {
            EXPECT_EQ(stops.indexOf("QLineEdit \"Search dictations\""), list - 1)
                << stops.join(" → ").toStdString();
        }
    });
    EXPECT_EQ(places, 2);
}

} // namespace
} // namespace lark
