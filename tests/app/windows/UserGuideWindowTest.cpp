/*
 * Drives the user guide window over a small guide written to a temporary folder, and once over the
 * shipped one. The fixture lays out the pages, and each window it makes reports to a shared opener
 * and log. Tests send a link or a key, then read the browser's page, the addresses handed to the
 * desktop and the logged lines to tell whether a link was shown, passed on or refused. Those
 * checks follow at once, so a link has to be handled before the signal's emit returns.
 */
#include "app/windows/UserGuideWindow.h"

#include "app/pill/PillGeometry.h"
#include "app/windows/WindowPlacement.h"
#include "kit/storage/ResourceBundle.h"
#include "tests/support/FakeDesktopOpener.h"
#include "tests/support/KeyPress.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace lark {
namespace {

// Makes the missing parent folders first, so a path in a new folder works. It returns void because
// ASSERT_TRUE needs that; a failed open ends only this helper, and the calling test runs on.
void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

class UserGuideWindowTest : public ::testing::Test {
protected:
    // secret.html lies beside the guide's folder, not in it. out.html lies inside but links to
    // secret.html, so a check of the path's text alone would let it through.
    void SetUp() override {
        write(guide + "/index.html", "<h1>Start</h1><p><a href=\"other.html\">other</a></p>");
        write(guide + "/other.html", "<h1>Other page</h1>");
        write(folder.file("secret.html"), "<h1>Secret</h1>");
        QFile::link(folder.file("secret.html"), guide + "/out.html");
    }

    // The log callback holds `this`, so a window must not outlive the fixture; the tests keep
    // theirs in locals, which go first.
    std::unique_ptr<UserGuideWindow> make(const QString& folderPath) {
        return std::make_unique<UserGuideWindow>(folderPath, opener,
                                                 [this](const QString& line) { log << line; });
    }

    test::TempFolder folder;
    // Declared after `folder`, which its initializer calls: members are built in the order of
    // declaration.
    const QString guide = folder.file("UserGuide");
    test::FakeDesktopOpener opener;
    QStringList log;
};

TEST_F(UserGuideWindowTest, LinksGoInsideOutsideOrNowhere) {
    auto window = make(guide);
    const QUrl index = QUrl::fromLocalFile(guide + "/index.html");
    ASSERT_EQ(window->browser()->source(), index);
    EXPECT_TRUE(window->browser()->toPlainText().startsWith("Start"));

    const struct {
        const char* name;
        const char* link;
        const char* source; // the page shown afterwards: "index" or "other"
        QStringList opened;
        // Whether the link must leave a line in the log: refused links do, followed ones don't.
        bool logged;
    } cases[] = {
        {"https leaves", "https://wordlark.app/", "index", {"https://wordlark.app/"}, false},
        {"mailto leaves", "mailto:hello@example.com", "index", {"mailto:hello@example.com"}, false},
        {"javascript: is refused", "javascript:alert(1)", "index", {}, true},
        {"file:///etc/hostname is refused", "file:///etc/hostname", "index", {}, true},
        {"../x is refused", "../secret.html", "index", {}, true},
        {"a symbolic link out is refused", "out.html", "index", {}, true},
        {"an anchor stays", "#top", "index", {}, false},
        {"another page shows inside", "other.html", "other", {}, false},
    };
    for (const auto& c : cases) {
        // Back to the index before each case, so relative links don't depend on the page the last
        // case left. The log is cleared after this, so it holds only what the link itself caused.
        window->browser()->setSource(index);
        opener.opened.clear();
        log.clear();
        emit window->browser()->anchorClicked(QUrl(QString::fromUtf8(c.link)));
        // For "#top" this expects plain index.html, so the anchor must not show up in the source.
        EXPECT_EQ(window->browser()->source(), QUrl::fromLocalFile(guide + "/" + c.source + ".html"))
            << c.name;
        EXPECT_EQ(opener.opened, c.opened) << c.name << ": only web and mail addresses reach the desktop";
        EXPECT_EQ(!log.isEmpty(), c.logged) << c.name;
    }
    // Relies on the other.html case being last in the table. It checks that the page's text
    // changed too, not just its address.
    EXPECT_TRUE(window->browser()->toPlainText().startsWith("Other page"));
}

TEST_F(UserGuideWindowTest, NothingIsReadFromOutsideTheGuide) {
    write(guide + "/pictures.html", "<img src=\"../secret.html\"><img src=\"file:///etc/hostname\">");
    auto window = make(guide);
    window->browser()->setSource(QUrl::fromLocalFile(guide + "/pictures.html"));
    window->show();
    window->grab(); // pictures load when the page is laid out
    // One line for each of the two pictures: the relative path that climbs out and the absolute
    // one.
    EXPECT_EQ(log.size(), 2) << log.join("\n").toStdString();
    // Asks the browser for the file directly, with no link or picture involved; an invalid variant
    // means refused.
    EXPECT_FALSE(
        window->browser()
            ->loadResource(QTextDocument::HtmlResource, QUrl::fromLocalFile(folder.file("secret.html")))
            .isValid());
    // The counterpart: a page of the guide still loads, so refusing everything would not pass.
    EXPECT_TRUE(window->browser()->loadResource(QTextDocument::HtmlResource, QUrl("other.html")).isValid());
}

TEST_F(UserGuideWindowTest, AMissingGuideSaysSo) {
    write(folder.file("NoIndex/other.html"), "<p>other</p>");
    // Three ways to have no guide: a folder that doesn't exist, one with a page but no index.html,
    // and an empty path.
    for (const QString& missing : {folder.file("Nowhere"), folder.file("NoIndex"), QString()}) {
        auto window = make(missing);
        EXPECT_EQ(window->browser()->toPlainText(), "The user guide isn't in this build.")
            << missing.toStdString();
        EXPECT_EQ(window->browser()->document()->documentMargin(), 24);
    }
    auto window = make(folder.file("Nowhere"));
    test::saveScreenshot(*window, QStringLiteral("user-guide-missing"));
}

TEST_F(UserGuideWindowTest, ResizableDownToItsSmallestSizeAndKeepsItsPage) {
    SingleWindow<UserGuideWindow> guideWindow([this] { return make(guide); });
    guideWindow.bringToFront();
    UserGuideWindow& window = guideWindow.window();
    EXPECT_EQ(window.windowTitle(), "Wordlark User Guide");
    // The tests' screen is 800 px tall: below the strip the pill may take at its top (54 px), with the
    // title bar and border the placement counts while no window manager tells them (28 px), 718 px are
    // left of the guide's 760.
    EXPECT_EQ(PillGeometry::topBand(), 54);
    EXPECT_EQ(window.size(), QSize(820, 718));
    EXPECT_EQ(window.minimumSize(), QSize(480, 400));
    // The opening size is no upper limit: the window can still be made wider than 820.
    EXPECT_GT(window.maximumSize().width(), 820);

    emit window.browser()->anchorClicked(QUrl("other.html"));
    window.close();
    guideWindow.bringToFront();
    // Closing only hides the window: the same object must come back, not a new one from the
    // factory.
    EXPECT_EQ(&guideWindow.window(), &window);
    EXPECT_EQ(window.browser()->source(), QUrl::fromLocalFile(guide + "/other.html"))
        << "reopening keeps the page being read";
}

TEST_F(UserGuideWindowTest, TheShippedGuide) {
    const QString shipped = LarkKit::userGuideFolder();
    // Stops here on an empty path, which would otherwise show the missing-guide text and fail less
    // clearly below.
    ASSERT_FALSE(shipped.isEmpty());
    auto window = make(shipped);
    window->show();
    EXPECT_TRUE(window->browser()->toPlainText().startsWith("Wordlark User Guide"));
    test::saveScreenshot(*window, QStringLiteral("user-guide"));
    emit window->browser()->anchorClicked(QUrl("privacy.html"));
    EXPECT_TRUE(window->browser()->toPlainText().contains("What stays on this computer"));
    test::saveScreenshot(*window, QStringLiteral("user-guide-privacy"));
    // Checked last, so it covers both pages shown: neither may refer to anything the window
    // refuses.
    EXPECT_TRUE(log.isEmpty()) << log.join("\n").toStdString();
}

TEST_F(UserGuideWindowTest, EscapeClosesItAndKeepsThePage) {
    auto window = make(guide);
    bringToFront(*window);
    // A widget gets the keyboard focus only in the active window, so this comes before setFocus
    // and the key press.
    QApplication::setActiveWindow(window.get());
    window->follow(QUrl("other.html"));
    // With the focus in the page, as while reading, Escape must still close the window.
    window->browser()->setFocus();
    test::pressKey(*window, QKeyCombination(Qt::Key_Escape));
    EXPECT_FALSE(window->isVisible());
    bringToFront(*window);
    EXPECT_TRUE(window->browser()->source().toString().endsWith("other.html"));
}

} // namespace
} // namespace lark
