// The real services on the test's display.
#include "app/LinuxServices.h"

#include "tests/support/EventLoop.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeWindowOpeners.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace lark {
namespace {

using namespace std::chrono_literals;

// The names of this process's threads, as top, gdb and the kernel show them.
QSet<QString> threadNames() {
    QSet<QString> names;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // A thread can end between the listing and this open; its file is then gone and it is
        // skipped. The kernel ends the name with a newline, so without the trim "wl-store\n" would
        // never equal "wl-store".
        if (comm.open(QIODevice::ReadOnly)) names.insert(QString::fromUtf8(comm.readAll()).trimmed());
    }
    return names;
}

TEST(X11LinuxServicesTest, EachLongLivedThreadCarriesItsName) {
    const QByteArray display = qgetenv("WORDLARK_TEST_DISPLAY");
    if (display.isEmpty()) GTEST_SKIP() << "no test display (scripts/test starts one)";
    // Set before the services are built, so that what they open by the default display name
    // reaches the test's display.
    qputenv("DISPLAY", display);
    test::TempFolder folder;
    test::FakeSecretStore secrets;
    // Locals are destroyed in reverse order, so the folder and the secret store, which is passed
    // by pointer, outlive the services, and the state goes before them.
    LinuxServices services({.defaultsFile = folder.file("defaults.json"),
                            .cloudFolder = folder.file("cloud"),
                            .libraryFolder = folder.file("library"),
                            .secrets = &secrets});
    test::FakeWindowOpeners windows;
    AppState state(services.services(windows));

    // Each thread's first work, for those that start with it.
    ASSERT_EQ(services.keyTap.watch(HotkeyChoice::f13), std::nullopt);
    state.storeThread().run([] {});
    ASSERT_TRUE(services.cloud.setValueInBackground(QStringLiteral("lark.threadNames"), true));
    services.keychain.readWithin(QStringLiteral("groq-api-key"), 10s);
    (void)services.accessibilityTree.problem(); // once its thread has started

    const QStringList expected{"wl-keytap", "wl-a11y", "wl-store", "wl-sync", "wl-keyring"};
    QSet<QString> names;
    // Polled, since a new thread may not have its name yet. Each pass replaces the snapshot, and
    // extra threads do no harm.
    test::runEventLoopUntil(
        [&] {
            names = threadNames();
            return std::all_of(expected.begin(), expected.end(),
                               [&](const QString& name) { return names.contains(name); });
        },
        10s);
    // The wait's result is not used: after a timeout, these checks report each absent name beside
    // the last snapshot.
    for (const QString& name : expected)
        EXPECT_TRUE(names.contains(name))
            << name.toStdString() << " is not among " << names.values().join(", ").toStdString();
}

} // namespace
} // namespace lark
