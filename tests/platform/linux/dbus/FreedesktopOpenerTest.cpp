// A file manager of the test's own answers on a private session bus.
#include "platform/linux/dbus/FreedesktopOpener.h"

#include "tests/support/EventLoop.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QStringList>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

// The class info sets the interface its slots are exported under; without it Qt would make up an
// interface name from the class name, and a call to the standard one would find no method. Each
// call adds one entry to both lists, so equal indexes belong to the same call.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;
    QStringList startupIDs;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupID) {
        shown << uris;
        startupIDs << startupID;
    }
};

// Stands in for the desktop's programs: Qt hands it what it would have given to xdg-open.
class Recorder : public QObject {
    Q_OBJECT
public slots:
    void record(const QUrl& url) { received << url.toString(); }

public:
    QStringList received;
};

TEST(FreedesktopOpenerTest, RevealAsksTheFileManagerToShowTheFileElseOpensItsFolder) {
    test::PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    // A connection name of its own gives a separate link to the bus. The opener and the file
    // manager are thus two bus clients, and the call between them goes through the daemon.
    QDBusConnection managerConnection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    FileManager manager;
    // The object is registered before the service name, so whoever sees the name can already reach
    // the object behind it.
    ASSERT_TRUE(
        managerConnection.registerObject(FreedesktopOpener::path, &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(managerConnection.registerService(FreedesktopOpener::service));

    QDBusConnection ours =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("opener"));
    FreedesktopOpener opener(ours);
    opener.revealFile(QStringLiteral("/tmp/recent audio/ü 1.wav"));
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !manager.shown.isEmpty(); }, 10s));
    // The URI is fully encoded: the space becomes %20 and ü, the UTF-8 bytes C3 BC, becomes
    // %C3%BC.
    EXPECT_EQ(manager.shown.value(0), QStringList{"file:///tmp/recent%20audio/%C3%BC%201.wav"});
    EXPECT_EQ(manager.startupIDs.value(0), "");

    // Without a file manager the desktop's opener shows the file's folder; nothing waits for it.
    Recorder folders;
    // The handler has to be in place before the next reveal, or Qt would start a real program for
    // the folder.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &folders, "record");
    managerConnection.unregisterService(FreedesktopOpener::service);
    opener.revealFile(QStringLiteral("/tmp/recent audio/other.wav"));
    EXPECT_TRUE(test::runEventLoopUntil([&] { return !folders.received.isEmpty(); }, 10s));
    // The space shows plainly here because the recorder uses QUrl::toString(), whose default form
    // decodes it.
    EXPECT_EQ(folders.received, QStringList{"file:///tmp/recent audio"});
    EXPECT_EQ(manager.shown.size(), 1);
    // Handlers are global to the process and this one points at a local object, so it is removed
    // before `folders` goes away.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    QDBusConnection::disconnectFromBus(QStringLiteral("opener"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

TEST(FreedesktopOpenerTest, OnlyWebAndMailAddressesReachTheDesktop) {
    Recorder recorder;
    const QStringList schemes{"http", "https", "mailto",          "file", "javascript", "ftp",
                              "data", "smb",   "x-scheme-handler"};
    // The refused schemes get a handler too: a URL wrongly let through is then recorded and
    // counted instead of starting a program.
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "record");

    // No connection of this name was opened, so the opener holds a disconnected one; opening URLs
    // has to work without the bus.
    FreedesktopOpener opener(QDBusConnection(QStringLiteral("none")));
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://console.groq.com/keys", true},
        {"http://example.com/", true},
        {"https://example.com/a?b=c", true},
        {"mailto:help@example.com", true},
        {"HTTPS://EXAMPLE.COM/", true}, // QUrl writes the scheme in lower case
        {"file:///etc/hostname", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"data:text/html,<b>x</b>", false},
        {"smb://host/share", false},
        {"", false},
        {"relative/path", false},
        {"x-scheme-handler://run", false},
    };
    for (const auto& c : cases) {
        recorder.received.clear();
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(opener.openURL(url), c.opened) << c.url;
        EXPECT_EQ(DesktopOpener::isOpenable(url), c.opened) << c.url;
        EXPECT_EQ(recorder.received.size(), c.opened ? 1 : 0) << c.url;
    }
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace
} // namespace lark

#include "FreedesktopOpenerTest.moc"
