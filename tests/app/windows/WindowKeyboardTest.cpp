#include "tests/support/EveryWindow.h"
#include "tests/support/FocusShown.h"
#include "tests/support/KeyPress.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QListWidget>

#include <algorithm>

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

// Each Tab stop of the main window and the settings is visible and named; "Clear All" follows the list,
// so a Space typed after a search never empties the history.
TEST(WindowKeyboardTest, TabVisitsOnlyVisibleNamedStopsAndClearAllComesAfterTheList) {
    test::EveryWindow windows;
    windows.forEach([&](const QString& name, QWidget& window) {
        if (name != u"main-dictations" && !name.startsWith(u"settings-")) return;
        QApplication::setActiveWindow(&window);
        QWidget* start = window.focusWidget();
        ASSERT_TRUE(start) << name.toStdString();
        QStringList stops;
        start->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 200; ++i) {
            QWidget* now = window.focusWidget();
            ASSERT_TRUE(now) << name.toStdString();
            EXPECT_TRUE(now->isVisible()) << name.toStdString() << ": " << describe(now).toStdString();
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(now);
            EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty())
                << name.toStdString() << ": an unnamed stop, " << describe(now).toStdString() << " after "
                << stops.join(" → ").toStdString();
            stops << describe(now);
            test::pressKey(window, QKeyCombination(Qt::Key_Tab));
            EXPECT_NE(window.focusWidget(), now)
                << name.toStdString() << ": a dead stop, Tab stays on " << describe(now).toStdString();
            if (window.focusWidget() == start) break;
        }
        EXPECT_EQ(window.focusWidget(), start)
            << name.toStdString() << ": Tab never came back: " << stops.mid(0, 30).join(" → ").toStdString();
        if (name == u"main-dictations") {
            const qsizetype search = stops.indexOf("QLineEdit \"Search dictations\"");
            const qsizetype list = stops.indexOf("QListView \"Dictations\"");
            const qsizetype clearAll = stops.indexOf("QPushButton \"Clear All\"");
            ASSERT_GE(search, 0) << stops.join(" → ").toStdString();
            EXPECT_EQ(list, search + 1) << stops.join(" → ").toStdString();
            EXPECT_EQ(clearAll, list + 1) << stops.join(" → ").toStdString();
        }
    });
}

} // namespace
} // namespace lark
