/*
 * Checks which addresses the opener passes on to the desktop and which it refuses. A recorder is
 * registered as Qt's handler for the schemes in the list, so an address that is let through lands
 * there instead of starting a program. For each address, the opener's return value and the number
 * of recorded addresses must agree with the table.
 */
#include "platform/linux/desktop/QtUrlOpener.h"

#include <QDesktopServices>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace lark {
namespace {

// Stands in for the desktop's programs: Qt hands it what it would have given to xdg-open.
class Recorder : public QObject {
    Q_OBJECT
public slots:
    // setUrlHandler finds this by its name, so it has to stay a slot that takes one QUrl.
    void record(const QUrl& url) { received << url.toString(); }

public:
    QStringList received;
};

TEST(QtUrlOpenerTest, OnlyWebAndMailAddressesReachTheDesktop) {
    Recorder recorder;
    const QStringList schemes{"http", "https", "mailto", "file", "javascript", "ftp", "data"};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "record");

    QtUrlOpener opener;
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://console.groq.com/keys", true},
        {"http://example.com/", true},
        {"mailto:help@example.com", true},
        {"file:///etc/hostname", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"data:text/html,<b>x</b>", false},
        {"HTTPS://EXAMPLE.COM/", true}, // QUrl writes the scheme in lower case
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the count below is 0 or 1 for this address alone.
        recorder.received.clear();
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(opener.open(url), c.opened) << c.url;
        EXPECT_EQ(recorder.received.size(), c.opened ? 1 : 0) << c.url;
    }
    // The handlers are global to the process and point at a recorder that ends with this scope.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace
} // namespace lark

#include "QtUrlOpenerTest.moc"
