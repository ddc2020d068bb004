/*
 * Tests the stored list of apps that the user has switched off. Apps are added from .desktop files
 * written into a temporary folder, and the list is kept as JSON under one key in the defaults. A
 * test often creates a second store on the same defaults, because only that shows what was really
 * saved. New apps are sorted by name, while loading, renaming and setting the list follow other
 * rules that the tests pin down.
 */
#include "app/controller/DisabledAppsStore.h"

#include "kit/storage/Defaults.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lark {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DisabledApp, outside the anonymous one. Failures then show the id and name, not raw bytes.
inline void PrintTo(const DisabledApp& app, std::ostream* out) {
    *out << app.bundleID.toStdString() << " \"" << app.name.toStdString() << '"';
}

namespace {

class DisabledAppsStoreTest : public ::testing::Test {
protected:
    // Names are ordered by the default locale's rules, so a fixed locale keeps the expected order
    // the same on each machine.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    test::TempFolder folder;
    Defaults defaults{folder.file("config/defaults.json")};

    // A .desktop file in the test's folder; its file name (without ".desktop") is its id.
    QString desktopFile(const QString& id, const QByteArray& content) {
        const QString path = folder.file(id + ".desktop");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        return path;
    }
    // The extra lines follow Exec inside the same group, so each must be a full "Key=value" line
    // with its own line feed.
    QString application(const QString& id, const QByteArray& name, const QByteArray& extra = {}) {
        return desktopFile(id, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + id.toUtf8() +
                                   "\n" + extra);
    }
    QByteArray storedValue() const {
        return defaults.data(DisabledAppsStore::defaultsKey).value_or("(none)");
    }
};

// Adding an id that is not listed sorts the list; adding one that is listed only refreshes its
// name. In the last case Zulu becomes "Aardvark" and stays second, although it would now sort
// first.
TEST_F(DisabledAppsStoreTest, AddingSortsNewAppsAndRefreshesListedOnesInPlace) {
    struct Case {
        const char* name;
        QList<std::pair<QString, QByteArray>> added; // (id, Name) in order; an id may come back renamed
        QList<DisabledApp> expected;
    };
    const QList<Case> cases = {
        {"new apps sort by name",
         {{"zed", "Zed"}, {"banana", "Banana"}, {"apple", "Apple"}},
         {{"apple", "Apple"}, {"banana", "Banana"}, {"zed", "Zed"}}},
        {"letter case does not decide the order",
         {{"b", "bravo"}, {"c", "Charlie"}, {"a", "alpha"}, {"d", "Delta"}},
         {{"a", "alpha"}, {"b", "bravo"}, {"c", "Charlie"}, {"d", "Delta"}}},
        {"accented letters sort as the locale orders them",
         {{"fig", "Fig"}, {"eclair", "Éclair"}, {"eagle", "Eagle"}},
         {{"eagle", "Eagle"}, {"eclair", "Éclair"}, {"fig", "Fig"}}},
        {"names that compare equal keep their order",
         {{"second", "Mail"}, {"first", "mail"}, {"third", "MAIL"}},
         {{"second", "Mail"}, {"first", "mail"}, {"third", "MAIL"}}},
        {"adding a listed app renames it and keeps its place",
         {{"zulu", "Zulu"}, {"alpha", "Alpha"}, {"zulu", "Aardvark"}},
         {{"alpha", "Alpha"}, {"zulu", "Aardvark"}}},
    };
    for (const Case& c : cases) {
        // Each case has to begin with no stored list, or the store would load the apps of the case
        // before it.
        defaults.remove(DisabledAppsStore::defaultsKey);
        DisabledAppsStore store(defaults);
        for (const auto& [id, name] : c.added)
            store.add(application(id, name));
        EXPECT_EQ(store.apps(), c.expected) << c.name;
        // A fresh store reads the list back from the defaults, so this checks the saved order as
        // well as the one in memory.
        EXPECT_EQ(DisabledAppsStore(defaults).apps(), c.expected) << c.name << ": stored as shown";
    }
}

// StartupWMClass, when present, replaces the file name as the id: org.mozilla.firefox.desktop is
// listed as "firefox". Without it the file name is used, with its letter case kept.
TEST_F(DisabledAppsStoreTest, TheWindowClassIsTheIdentity) {
    DisabledAppsStore store(defaults);
    store.add(application("org.mozilla.firefox", "Firefox", "StartupWMClass=firefox\n"));
    store.add(application("org.gnome.Terminal", "Terminal"));
    EXPECT_EQ(store.bundleIDs(), (QSet<QString>{"firefox", "org.gnome.Terminal"}));
    EXPECT_FALSE(store.bundleIDs().contains("Firefox")) << "identifiers match exactly";
    EXPECT_FALSE(store.bundleIDs().contains("org.gnome.terminal"));
}

// One good app is listed first, so that a refused file can be seen to leave both the list and the
// stored bytes exactly as they were.
TEST_F(DisabledAppsStoreTest, HostileFilesAddNothingAndRunNothing) {
    DisabledAppsStore store(defaults);
    store.add(application("kept", "Kept"));
    const QList<DisabledApp> before = store.apps();
    const QByteArray storedBefore = storedValue();

    QByteArray huge = "[Desktop Entry]\nName=Huge\n";
    huge.append(4 * 1024 * 1024, '#');
    const QString pipe = folder.file("pipe.desktop");
    // The pipe has no writer, so a reader that simply opened it would hang here.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    // In the case with bad bytes, 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue
    // one.
    const QList<std::pair<const char*, QString>> hostile = {
        {"a huge file", desktopFile("huge", huge)},
        {"no [Desktop Entry] group", desktopFile("nogroup", "[Desktop Action run]\nName=Sneaky\n")},
        {"no name", desktopFile("noname", "[Desktop Entry]\nType=Application\nExec=true\n")},
        {"a Hidden entry", application("hidden", "Hidden", "Hidden=true\n")},
        {"bytes that are not UTF-8", desktopFile("binary", "[Desktop Entry]\nName=\xc3\x28\n")},
        {"a named pipe", pipe},
        {"a missing file", folder.file("missing.desktop")},
    };
    for (const auto& [name, path] : hostile) {
        store.add(path);
        EXPECT_EQ(store.apps(), before) << name;
    }
    EXPECT_EQ(storedValue(), storedBefore);

    // A real entry whose command would leave a trace: it is listed, and nothing runs.
    const QString trace = folder.file("ran");
    store.add(desktopFile("runner", "[Desktop Entry]\nName=Runner\nExec=touch " + trace.toUtf8() +
                                        "\nTryExec=touch " + trace.toUtf8() + "\n"));
    EXPECT_EQ(store.apps(), (QList<DisabledApp>{{"kept", "Kept"}, {"runner", "Runner"}}));
    EXPECT_FALSE(QFile::exists(trace));
}

// The unknown key "extra" does not stop the array from loading. It is gone after the next change,
// because the list is written anew with only the id and the name.
TEST_F(DisabledAppsStoreTest, StoresAJSONArrayAndLoadsItUnsorted) {
    defaults.setData(DisabledAppsStore::defaultsKey,
                     R"([{"bundleID":"zed","name":"Zed"},{"bundleID":"abc","name":"Abc","extra":1}])");
    DisabledAppsStore store(defaults);
    EXPECT_EQ(store.apps(), (QList<DisabledApp>{{"zed", "Zed"}, {"abc", "Abc"}}))
        << "loading keeps the stored order";
    EXPECT_EQ(store.bundleIDs(), (QSet<QString>{"zed", "abc"}));

    store.remove("zed");
    // Compared as parsed JSON, so neither the order of the keys nor the spacing matters.
    const QJsonArray stored = QJsonDocument::fromJson(storedValue()).array();
    EXPECT_EQ(stored, (QJsonArray{QJsonObject{{"bundleID", "abc"}, {"name", "Abc"}}}));
    EXPECT_FALSE(store.bundleIDs().contains("zed"));
}

// One bad element rejects the whole array: in the third value "A" is complete, but "b" has no
// name, so nothing is loaded. The stored bytes are left alone until a change writes a new list.
TEST_F(DisabledAppsStoreTest, AValueThatDoesNotDecodeStaysUntilTheNextChange) {
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"({"bundleID":"a","name":"A"})"),
                                  QByteArray(R"([{"bundleID":"a","name":"A"},{"bundleID":"b"}])"),
                                  QByteArray(R"([{"bundleID":1,"name":"A"}])")}) {
        defaults.setData(DisabledAppsStore::defaultsKey, bad);
        DisabledAppsStore store(defaults);
        EXPECT_TRUE(store.apps().isEmpty()) << bad.toStdString();
        EXPECT_EQ(storedValue(), bad) << "loading writes nothing";
    }
    // Here the key holds a string, not data, and that too must load as an empty list.
    defaults.setString(DisabledAppsStore::defaultsKey, "a text, not data");
    EXPECT_TRUE(DisabledAppsStore(defaults).apps().isEmpty());

    DisabledAppsStore store(defaults);
    store.add(application("app", "App"));
    EXPECT_EQ(DisabledAppsStore(defaults).apps(), (QList<DisabledApp>{{"app", "App"}}));
}

// Removing an id that is not listed still writes and still signals. That is how the undecodable
// text turns into "[]".
TEST_F(DisabledAppsStoreTest, RemovingStoresAndNotifiesEvenWhenNothingWasListed) {
    defaults.setData(DisabledAppsStore::defaultsKey, "not json");
    DisabledAppsStore store(defaults);
    int changes = 0;
    QObject::connect(&store, &DisabledAppsStore::appsChanged, [&] { ++changes; });
    store.remove("nothing.listed");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(storedValue(), "[]");

    // setApps accepts the same id twice, and remove("a") then has to take out both entries. The
    // two calls raise the count from 1 to 3, one signal each.
    store.setApps({{"a", "A"}, {"b", "B"}, {"a", "A again"}});
    store.remove("a");
    EXPECT_EQ(store.apps(), (QList<DisabledApp>{{"b", "B"}}));
    EXPECT_EQ(changes, 3);
}

} // namespace
} // namespace lark
