/*
 * Checks how an installed folder is recognised and when it may be replaced. The tests build a copy
 * on disk with makeInstalledCopy, change it or its surroundings, and ask for it by its root or by
 * the path of its program. They try whether the folder counts as a copy at all, whether its place,
 * such as removable media, a read-only mount or /usr, speaks against replacing it, and whether its
 * manifest accounts for what it holds. A folder can be a copy and still fail the last two.
 */
#include "kit/update/InstalledCopy.h"

#include "tests/support/ReadOnlyMount.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UpdateFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(InstalledCopy, IsTheFolderAroundBinWordlark) {
    const test::TempFolder temp;
    const QString root = temp.file("Wordlark");
    test::makeInstalledCopy(root, "app.wordlark.Wordlark", 41);

    const std::optional<InstalledCopy> copy = InstalledCopy::holding(root + "/bin/wordlark");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->root, root);
    EXPECT_EQ(copy->identifier, "app.wordlark.Wordlark");
    EXPECT_EQ(copy->build, 41);
    EXPECT_EQ(copy->version, "1.41");
    EXPECT_EQ(copy->executable(), root + "/bin/wordlark");
    // A trailing slash is dropped from the root, so comparisons and paths built from it come out
    // the same either way.
    EXPECT_EQ(InstalledCopy::at(root + "/")->root, root);

    EXPECT_FALSE(InstalledCopy::holding(root + "/share/wordlark")) << "not the program";
    QDir().mkpath(temp.file("build/bin"));
    // The copied program has the right name in a bin folder, so its path alone would pass; what it
    // lacks is the build information.
    QFile(root + "/bin/wordlark").copy(temp.file("build/bin/wordlark"));
    EXPECT_FALSE(InstalledCopy::holding(temp.file("build/bin/wordlark")))
        << "a build tree has no build-info.json";
    QFile::link(root, temp.file("link"));
    EXPECT_FALSE(InstalledCopy::at(temp.file("link"))) << "a link is not an installed folder";
}

TEST(InstalledCopy, MediaAndSystemCopiesAreTold) {
    const test::TempFolder temp;
    const QString root = temp.file("media/stick/Wordlark");
    test::makeInstalledCopy(root, "app.wordlark.Wordlark", 41);
    const InstalledCopy copy = *InstalledCopy::at(root);
    EXPECT_TRUE(copy.isOnReadOnlyMedia({temp.file("media/")})) << "under a media folder";
    // This root is the start of the copy's path as text, as "med" is of "media", so a plain
    // comparison of prefixes would accept it.
    EXPECT_FALSE(copy.isOnReadOnlyMedia({temp.file("med")})) << "whole folder names only";
    EXPECT_FALSE(copy.isOnReadOnlyMedia({"/media/", "/run/media/"}));
    EXPECT_FALSE(copy.isManagedBySystem());
    EXPECT_TRUE(copy.canBeReplaced());

    // Both are made from values, with no copy set up on disk. The second has no identifier and
    // build 0, so it's the path that decides.
    const InstalledCopy packaged{"/usr", "app.wordlark.Wordlark", 41};
    EXPECT_TRUE(packaged.isManagedBySystem());
    EXPECT_TRUE((InstalledCopy{"/usr/lib/wordlark", "", 0}).isManagedBySystem());
}

// Only a Wordlark folder that holds its manifest and nothing the manifest doesn't list is Wordlark's
// own to replace.
TEST(InstalledCopy, OwnsItsFolderOnlyWhenItHoldsWhatItsManifestLists) {
    const test::TempFolder temp;
    const QString root = temp.file("prefix/Wordlark");
    const auto write = [&](const QString& path, const QByteArray& content = "x") {
        QDir().mkpath(QFileInfo(root + "/" + path).absolutePath());
        QFile file(root + "/" + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    // Each row changes a fresh copy and gives the exact complaint. A foreign entry is named at the
    // highest level that no listed path runs through: share/keyrings rather than login.keyring,
    // since share itself is expected, but bin/other-program, since bin is expected too.
    const struct {
        const char* name;
        std::function<void()> change;
        QString problem; // empty: it owns its folder
    } cases[] = {
        {"as installed", [] {}, ""},
        {"a listed file and link",
         [&] {
             write("share/wordlark/UserGuide/index.html");
             QFile::link("index.html", root + "/share/wordlark/UserGuide/start.html");
             test::listInManifest(root, "share/wordlark/UserGuide/index.html");
             test::listInManifest(root, "share/wordlark/UserGuide/start.html");
         },
         ""},
        {"a listed file missing", [&] { test::listInManifest(root, "share/wordlark/gone.json"); }, ""},
        {"a foreign file", [&] { write("share/keyrings/login.keyring"); },
         root + " also holds share/keyrings, which Wordlark didn't install"},
        {"a foreign file in a listed folder", [&] { write("bin/other-program"); },
         root + " also holds bin/other-program, which Wordlark didn't install"},
        {"a hidden file", [&] { write(".cache"); },
         root + " also holds .cache, which Wordlark didn't install"},
        {"an empty folder", [&] { QDir().mkpath(root + "/lib"); },
         root + " also holds lib, which Wordlark didn't install"},
        {"a link where a listed folder belongs",
         [&] {
             // The target lies outside the copy, so the link itself is reported, like any foreign
             // entry.
             QDir().mkpath(temp.file("prefix/elsewhere"));
             QDir(root + "/share").removeRecursively();
             QFile::link(temp.file("prefix/elsewhere"), root + "/share");
         },
         root + " also holds share, which Wordlark didn't install"},
        {"no manifest", [&] { QFile::remove(root + "/manifest.txt"); },
         root + " has no list of the files Wordlark installed"},
        {"a manifest that climbs out", [&] { test::listInManifest(root, "../other"); },
         root + " lists ../other, a path outside it"},
        {"a manifest with an absolute line", [&] { test::listInManifest(root, "/etc/passwd"); },
         root + " lists /etc/passwd, a path outside it"},
        {"a manifest with an empty part", [&] { test::listInManifest(root, "bin//wordlark"); },
         root + " lists bin//wordlark, which isn't a plain path"},
        {"a manifest listing a folder, with a user's file in it",
         [&] {
             // Were a folder allowed in the list, notes.txt below it could pass as listed and the
             // user's file would go with the folder. So the line itself is refused.
             test::listInManifest(root, "share");
             write("share/notes.txt");
         },
         root + " lists share, a folder, among its files"},
        {"a manifest listing a folder with a trailing slash", [&] { test::listInManifest(root, "bin/"); },
         root + " lists bin, a folder, among its files"},
        {"a manifest that is a link",
         [&] {
             // The list keeps its content and is just reached through a link, yet it counts as no
             // list.
             QFile::rename(root + "/manifest.txt", temp.file("prefix/list"));
             QFile::link(temp.file("prefix/list"), root + "/manifest.txt");
         },
         root + " has no list of the files Wordlark installed"},
    };
    for (const auto& c : cases) {
        // The whole prefix goes, not just the root, since some cases also leave a folder or a list
        // beside the copy.
        QDir(temp.file("prefix")).removeRecursively();
        test::makeInstalledCopy(root, "app.wordlark.Wordlark", 41);
        c.change();
        EXPECT_EQ(InstalledCopy::layoutProblem(root).value_or(""), c.problem) << c.name;
        const std::optional<InstalledCopy> copy = InstalledCopy::at(root);
        if (copy) {
            EXPECT_EQ(copy->ownsItsFolder(), c.problem.isEmpty()) << c.name;
        }
    }

    QDir(temp.file("prefix")).removeRecursively();
    // The content is that of the first row, which passes, so it's the folder's name that is
    // refused. at() still returns the copy and puts the reason into foreignLayout.
    test::makeInstalledCopy(temp.file("prefix"), "app.wordlark.Wordlark", 41);
    EXPECT_EQ(InstalledCopy::at(temp.file("prefix"))->foreignLayout,
              temp.file("prefix") + " isn't a Wordlark folder")
        << "a prefix is never the install";
}

TEST(InstalledCopy, AReadOnlyMountIsReadOnlyMedia) {
    const test::TempFolder temp;
    const QString mountPoint = temp.file("disc");
    QDir().mkpath(mountPoint);
    const test::ReadOnlyMount disc(mountPoint, [](const QString& folder) {
        test::makeInstalledCopy(folder + "/Wordlark", "app.wordlark.Wordlark", 41);
    });
    if (!disc.available()) GTEST_SKIP() << "no right to mount a tmpfs here";
    const std::optional<InstalledCopy> copy = InstalledCopy::at(mountPoint + "/Wordlark");
    ASSERT_TRUE(copy);
    // No media folders are given, so the answer comes from the mount itself.
    EXPECT_TRUE(copy->isOnReadOnlyMedia({}));
    EXPECT_FALSE(copy->canBeReplaced());
}

} // namespace
} // namespace lark
