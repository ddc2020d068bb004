// A file manager of the test's own answers on a private session bus.
#include "platform/linux/dbus/FreedesktopOpener.h"

#include "tests/support/EventLoop.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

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

TEST(FreedesktopOpenerTest, RevealAsksTheFileManagerToShowTheFile) {
    test::PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection managerConnection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    FileManager manager;
    ASSERT_TRUE(
        managerConnection.registerObject(FreedesktopOpener::path, &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(managerConnection.registerService(FreedesktopOpener::service));

    QDBusConnection ours =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("opener"));
    FreedesktopOpener opener(ours);
    opener.revealFile(QStringLiteral("/tmp/recent audio/ü 1.wav"));
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !manager.shown.isEmpty(); }, 10s));
    EXPECT_EQ(manager.shown.value(0), QStringList{"file:///tmp/recent%20audio/%C3%BC%201.wav"});
    EXPECT_EQ(manager.startupIDs.value(0), "");

    // Without a file manager the request goes nowhere, and nothing waits for it.
    managerConnection.unregisterService(FreedesktopOpener::service);
    opener.revealFile(QStringLiteral("/tmp/other.wav"));

    QDBusConnection::disconnectFromBus(QStringLiteral("opener"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

TEST(FreedesktopOpenerTest, OnlyWebAndMailAddressesAreOpened) {
    FreedesktopOpener opener(QDBusConnection(QStringLiteral("none")));
    const char* refused[] = {
        "file:///etc/passwd", "javascript:alert(1)",   "ftp://example.com/x", "smb://host/share", "",
        "relative/path",      "x-scheme-handler://run"};
    for (const char* address : refused)
        EXPECT_FALSE(opener.openURL(QUrl(QString::fromLatin1(address)))) << address;
    for (const char* address : {"http://example.com", "https://example.com/a?b=c", "mailto:help@example.com"})
        EXPECT_TRUE(DesktopOpener::isOpenable(QUrl(QString::fromLatin1(address)))) << address;
}

} // namespace
} // namespace lark

#include "FreedesktopOpenerTest.moc"
