/*
 * Checks the About window's texts, size, link and placement on real widgets, with a fake opener
 * that records addresses instead of opening them. Some tests construct the window directly, with
 * their own build information where exact text matters. The placement test goes through
 * SingleWindow, which makes the window on first use and then shows the same one again.
 */
#include "app/windows/AboutWindow.h"

#include "app/windows/WindowPlacement.h"
#include "tests/support/FakeDesktopOpener.h"
#include "tests/support/KeyPress.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WindowFit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

namespace lark {
namespace {

// The available area leaves out panels and docks, where the desktop reports them.
QPoint screenCentre() {
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

// Gives failure messages a readable form, such as "780,330 360x380".
std::string describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

// Centred within a pixel (odd sizes round).
bool isCentred(const QWidget& window) {
    // Adds the distances on both axes, so one pixel off in each direction, a sum of 2, still
    // passes.
    return (window.geometry().center() - screenCentre()).manhattanLength() <= 2;
}

TEST(AboutWindowTest, TheVersionLineComesFromTheBuildInformation) {
    test::FakeDesktopOpener opener;
    AboutWindow fixture(opener, AppInfo::BuildInfo{{"version", "1.4"}, {"build", "27"}, {"sha", "0a1b2c3"}});
    // The version and its build joined by non-breaking spaces, the commit on the next line.
    EXPECT_EQ(fixture.versionLine()->text(), QString::fromUtf8("Version\u00A01.4\u00A0(27)\n0a1b2c3"));

    // Without build information the window uses what was built in. Those values differ from build
    // to build, so a pattern checks their form, and it also accepts "?" for the count and
    // "unknown" for the commit.
    AboutWindow built(opener);
    // This build's own build-info.json: the project's version, the commit count and the commit.
    const QRegularExpression line(QString::fromUtf8("^Version\u00A0\\d+\\.\\d+\\.\\d+\u00A0\\((\\d+|\\?)\\)\n"
                                                    "([0-9a-f]{40}|unknown)$"));
    EXPECT_TRUE(line.match(built.versionLine()->text()).hasMatch())
        << built.versionLine()->text().toStdString();
    EXPECT_TRUE(built.versionLine()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Plain text keeps Qt from reading any of these strings as markup.
    for (QLabel* label : {built.versionLine(), built.tagline(), built.legalLine()})
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    EXPECT_EQ(built.tagline()->text(), AppInfo::tagline());
    EXPECT_EQ(built.legalLine()->text(), AppInfo::copyright());
    EXPECT_EQ(built.windowTitle(), "About Wordlark");
}

TEST(AboutWindowTest, FixedSizeWithoutMinimizeOrMaximize) {
    test::FakeDesktopOpener opener;
    AboutWindow window(opener);
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    EXPECT_EQ(window.minimumSize(), QSize(360, 380));
    EXPECT_EQ(window.maximumSize(), QSize(360, 380));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

TEST(AboutWindowTest, ALargerDesktopFontWidensTheWindowInsteadOfCuttingItsText) {
    const struct {
        const char* name;
        double font;
    } cases[] = {
        {"default font", 1.0}, {"font one and a half times as large", 1.5}, {"font twice as large", 2.0}};
    // A full commit id, the longest line that cannot wrap.
    const AppInfo::BuildInfo build{
        {"version", "1.4.2"}, {"build", "1234"}, {"sha", "0a1b2c3d4e5f60718293a4b5c6d7e8f901234567"}};
    for (const auto& c : cases) {
        // Created before the window, so the layout is computed with the larger font, and destroyed
        // after it at the end of each round.
        const test::ScaledFont font(c.font);
        test::FakeDesktopOpener opener;
        AboutWindow window(opener, build);
        window.show();
        // Lets the pending show and layout events run before anything is measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(test::clippedWidgets(window), QStringList()) << c.name;
        // Two lines: the version with its build, then the commit; never a line that breaks between them.
        const QLabel& version = *window.versionLine();
        const QFontMetrics metrics(version.font());
        // Lays the text out again at the label's real width with wrapping allowed, then turns the
        // height into a number of lines. With a line spacing of 18 px, two lines give 36 / 18 = 2,
        // while a commit broken in two would give 54 / 18 = 3.
        const QRect drawn = metrics.boundingRect(version.contentsRect(), Qt::TextWordWrap, version.text());
        EXPECT_EQ(qRound(double(drawn.height()) / metrics.lineSpacing()), 2)
            << c.name << ": " << drawn.height() << " px";
        EXPECT_EQ(window.minimumSize(), window.maximumSize()) << c.name << ": still not resizable";
        EXPECT_GE(window.width(), 360) << c.name;
        EXPECT_GE(window.height(), 380) << c.name;
        // Compares areas, because the extra room may come from the width, the height or both.
        if (c.font > 1) {
            EXPECT_GT(window.width() * window.height(), 360 * 380) << c.name;
        }
    }
}

TEST(AboutWindowTest, TheLinkIsLabelledWithTheHostAloneAndOpensTheSite) {
    const struct {
        const char* site;
        const char* label;
    } cases[] = {
        {"https://wordlark.app", "wordlark.app"},
        {"https://wordlark.app/about/?from=app#top", "wordlark.app"},
        {"https://www.wordlark.app:8443/", "www.wordlark.app"},
        {"https://b\xc3\xbc"
         "cher.example/",
         "xn--bcher-kva.example"},
        {"mailto:hello@example.com", "Wordlark website"},
        {"", "Wordlark website"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AboutWindow::linkLabel(QUrl(QString::fromUtf8(c.site))), c.label) << c.site;

    test::FakeDesktopOpener opener;
    AboutWindow window(opener);
    EXPECT_EQ(window.link()->text(), AppInfo::site().host());
    // The click has to hand over the full address, although the label shows just its host.
    window.link()->click();
    EXPECT_EQ(opener.opened, QStringList{AppInfo::site().toString()});
}

TEST(AboutWindowTest, OneWindowThatKeepsItsPlaceUntilClosedThenIsCentredAgain) {
    test::FakeDesktopOpener opener;
    int made = 0;
    // The factory counts its calls, which lets the last check prove that hiding and showing made
    // no second window.
    SingleWindow<AboutWindow> about([&] {
        ++made;
        return std::make_unique<AboutWindow>(opener);
    });
    EXPECT_EQ(about.existing(), nullptr) << "made on first use";

    about.bringToFront();
    AboutWindow* first = about.existing();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(isCentred(*first)) << describe(first->geometry());
    test::saveScreenshot(*first, QStringLiteral("about"));

    first->move(first->pos() + QPoint(40, 30));
    // Read back after the move, so the comparison uses the position the window really got.
    const QPoint dragged = first->pos();
    about.bringToFront();
    EXPECT_EQ(about.existing(), first);
    EXPECT_EQ(first->pos(), dragged) << "a window on screen stays where the user put it";

    first->close();
    EXPECT_FALSE(first->isVisible());
    about.bringToFront();
    EXPECT_EQ(about.existing(), first) << "closing only hides it";
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(isCentred(*first)) << "centred again after it was closed: " << describe(first->geometry());
    EXPECT_EQ(made, 1);
}

TEST(AboutWindowTest, EscapeClosesIt) {
    test::FakeDesktopOpener opener;
    AboutWindow about(opener);
    bringToFront(about);
    QApplication::setActiveWindow(&about);
    // Puts the keyboard focus on a child, so Escape has to work while the link holds it. The
    // window is made active first because setFocus() takes effect at once only in the active
    // window.
    about.link()->setFocus();
    test::pressKey(about, QKeyCombination(Qt::Key_Escape));
    EXPECT_FALSE(about.isVisible());
}

} // namespace
} // namespace lark
