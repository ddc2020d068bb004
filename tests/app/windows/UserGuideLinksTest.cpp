#include "app/windows/UserGuideLinks.h"

#include "kit/storage/ResourceBundle.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace lark {
namespace {

using UserGuideLinks::Decision;

void write(const QString& path, const QByteArray& content = "<p>page</p>") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A guide folder with pages, beside a page outside it, and symbolic links in both directions.
class UserGuideLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        write(guide + "/index.html");
        write(guide + "/other.html");
        write(guide + "/sub/page.html");
        write(folder.file("x.html"));
        write(folder.file("UserGuideOld/index.html"));
        QFile::link(folder.file("x.html"), guide + "/out.html");
        QFile::link(folder.file("outside"), guide + "/outdir");
        write(folder.file("outside/secret.html"));
        QFile::link(guide + "/other.html", guide + "/alias.html");
    }

    test::TempFolder folder;
    const QString guide = folder.file("UserGuide");
    const QUrl index = QUrl::fromLocalFile(guide + "/index.html");
    const QUrl subPage = QUrl::fromLocalFile(guide + "/sub/page.html");
};

TEST_F(UserGuideLinksTest, LinkTable) {
    const struct {
        const char* name;
        QString link;
        QUrl page;
        Decision decision;
        QString url; // the address shown or opened; empty: not checked
    } cases[] = {
        {"another page", "other.html", index, Decision::showInside,
         QUrl::fromLocalFile(guide + "/other.html").toString()},
        {"another page's anchor", "other.html#keys", index, Decision::showInside,
         QUrl::fromLocalFile(guide + "/other.html").toString() + "#keys"},
        {"a page in a sub-folder", "sub/page.html", index, Decision::showInside, {}},
        {"up from a sub-folder", "../other.html", subPage, Decision::showInside, {}},
        {"down and up again", "sub/../other.html", index, Decision::showInside, {}},
        {"a link inside to a page inside", "alias.html", index, Decision::showInside, {}},
        {"an anchor on this page", "#privacy", index, Decision::scrollToAnchor, "#privacy"},
        {"../x", "../x.html", index, Decision::refuse, {}},
        {"a folder whose name starts like the guide's",
         "../UserGuideOld/index.html",
         index,
         Decision::refuse,
         {}},
        {"a symbolic link out", "out.html", index, Decision::refuse, {}},
        {"through a linked folder out", "outdir/secret.html", index, Decision::refuse, {}},
        {"a page that does not exist", "missing.html", index, Decision::refuse, {}},
        {"the guide's folder itself", "./", index, Decision::refuse, {}},
        {"file:///etc/hostname", "file:///etc/hostname", index, Decision::refuse, {}},
        {"an absolute path", "/etc/hostname", index, Decision::refuse, {}},
        {"a file on another host", "file://server" + guide + "/other.html", index, Decision::refuse, {}},
        {"https", "https://wordlark.app/help", index, Decision::openOutside, "https://wordlark.app/help"},
        {"http", "http://example.com/", index, Decision::openOutside, "http://example.com/"},
        {"mailto", "mailto:hello@example.com", index, Decision::openOutside, "mailto:hello@example.com"},
        {"javascript:", "javascript:alert(1)", index, Decision::refuse, {}},
        {"data:", "data:text/html,<b>x</b>", index, Decision::refuse, {}},
        {"ftp:", "ftp://example.com/x", index, Decision::refuse, {}},
        {"a program's scheme", "x-wordlark:run", index, Decision::refuse, {}},
    };
    for (const auto& c : cases) {
        const UserGuideLinks::Verdict verdict = UserGuideLinks::decide(QUrl(c.link), c.page, guide);
        EXPECT_EQ(rawValue(verdict.decision), rawValue(c.decision)) << c.name;
        if (!c.url.isEmpty()) {
            EXPECT_EQ(verdict.url.toString(), c.url) << c.name;
        }
    }
}

TEST_F(UserGuideLinksTest, AGuideFolderThatIsItselfALinkStillHoldsItsPages) {
    const QString linked = folder.file("linked-guide");
    ASSERT_TRUE(QFile::link(guide, linked));
    EXPECT_TRUE(UserGuideLinks::isInsideGuide(linked + "/other.html", linked));
    EXPECT_TRUE(UserGuideLinks::isInsideGuide(guide + "/other.html", linked));
    EXPECT_FALSE(UserGuideLinks::isInsideGuide(folder.file("x.html"), linked));
    EXPECT_FALSE(UserGuideLinks::isInsideGuide(guide + "/other.html", QString()));
}

// Every link of the shipped guide either stays in the guide or goes to a web or mail address.
TEST(UserGuideShippedTest, EveryLinkOfTheShippedGuideLeadsSomewhereAllowed) {
    const QString guide = LarkKit::userGuideFolder();
    ASSERT_FALSE(guide.isEmpty()) << "resources/UserGuide is found from the build tree";
    ASSERT_TRUE(QFile::exists(guide + "/index.html"));
    const QRegularExpression reference(R"re((?:href|src)="([^"]*)")re");
    int links = 0;
    for (QDirIterator pages(guide, {"*.html"}, QDir::Files, QDirIterator::Subdirectories); pages.hasNext();) {
        const QString page = pages.next();
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        for (auto match = reference.globalMatch(html); match.hasNext();) {
            const QString link = match.next().captured(1);
            ++links;
            const auto verdict = UserGuideLinks::decide(QUrl(link), QUrl::fromLocalFile(page), guide);
            EXPECT_NE(verdict.decision, Decision::refuse) << page.toStdString() << ": " << link.toStdString();
        }
    }
    EXPECT_GT(links, 0);
}

} // namespace
} // namespace lark
