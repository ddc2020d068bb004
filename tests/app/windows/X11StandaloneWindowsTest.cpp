#include "tests/support/EventLoop.h"
#include "tests/support/X11Fixture.h"
#include "tests/support/X11Properties.h"
#include "tests/support/X11WindowHints.h"

#include <QProcess>

#include <memory>

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool...) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

std::string text(const std::optional<QSize>& size) {
    if (!size) return "none";
    return std::to_string(size->width()) + "x" + std::to_string(size->height());
}

// The About and user guide windows as the application shows them, on the virtual display, read back
// through the X server: what a window manager is told about their sizes.
class X11StandaloneWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto found = test::testDisplay();
        if (!found) GTEST_SKIP() << "scripts/test provides the virtual display";
        display = *found;
        ASSERT_TRUE(test::canOpenDisplay(display)) << "no X server answers on " << display.toStdString();
    }

    void TearDown() override {
        if (host.state() == QProcess::NotRunning) return;
        host.closeWriteChannel();
        if (!host.waitForFinished(10000)) host.kill();
    }

    // Starts the host with `kind` and answers its window's size once the hints are there.
    std::optional<test::X11WindowSize> show(const QString& kind) {
        const std::optional<unsigned long> shown = start(kind);
        if (!shown) return std::nullopt;
        std::optional<test::X11WindowSize> size;
        test::runEventLoopUntil(
            [&] {
                size = test::x11WindowSize(display, *shown);
                return size && size->minimum;
            },
            10s);
        return size;
    }

    // Starts the host with `kind` and answers its window once it is on screen.
    std::optional<unsigned long> start(const QString& kind) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromLocal8Bit(display));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        host.setProcessEnvironment(environment);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QStringLiteral(LARK_STANDALONE_WINDOW_HOST), {kind});
        if (!host.waitForStarted(10000) || !host.waitForReadyRead(30000)) return std::nullopt;
        window = host.readLine().trimmed().toULong();
        return window;
    }

    QByteArray display;
    QProcess host;
    unsigned long window = 0;
};

TEST_F(X11StandaloneWindowsTest, AboutHasOneFixedSize) {
    const auto size = show("about");
    ASSERT_TRUE(size) << "the About window never showed";
    EXPECT_EQ(text(size->minimum), "360x380");
    EXPECT_EQ(text(size->maximum), "360x380") << "equal minimum and maximum: not resizable";
    EXPECT_EQ(size->current, QSize(360, 380));
}

TEST_F(X11StandaloneWindowsTest, TheUserGuideResizesDownToItsSmallestSize) {
    const auto size = show("guide");
    ASSERT_TRUE(size) << "the user guide window never showed";
    EXPECT_EQ(text(size->minimum), "480x400");
    EXPECT_TRUE(!size->maximum || size->maximum->width() > 820) << text(size->maximum);
    // The test display is 800 px tall: the guide is made short enough for its title bar to open below
    // the pill's strip at the top.
    EXPECT_EQ(size->current.width(), 820);
    EXPECT_LT(size->current.height(), 760);
}

TEST_F(X11StandaloneWindowsTest, WindowsCarryWordlarksIcon) {
    const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(display.constData()), &XCloseDisplay);
    ASSERT_TRUE(x);
    for (const char* kind : {"about", "guide", "main-take"}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(start(QString::fromLatin1(kind))) << "the window never showed";
        // The first picture's width and height, then its pixels: what title bars and switchers show.
        const std::vector<unsigned long> icon =
            test::windowProperty(x.get(), window, "_NET_WM_ICON", XA_CARDINAL);
        ASSERT_GE(icon.size(), 2u) << "no icon of its own: the desktop shows a generic one";
        EXPECT_EQ(icon[0], icon[1]) << "a square picture";
        EXPECT_GE(icon[0], 16u);
        TearDown();
    }
}

} // namespace
} // namespace lark
