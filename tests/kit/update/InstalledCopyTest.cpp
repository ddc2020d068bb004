#include "kit/update/InstalledCopy.h"

#include "tests/support/ReadOnlyMount.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UpdateFixtures.h"

#include <QDir>
#include <QFile>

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
    EXPECT_EQ(copy->executable(), root + "/bin/wordlark");
    EXPECT_EQ(InstalledCopy::at(root + "/")->root, root);

    EXPECT_FALSE(InstalledCopy::holding(root + "/share/wordlark")) << "not the program";
    QDir().mkpath(temp.file("build/bin"));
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
    EXPECT_FALSE(copy.isOnReadOnlyMedia({temp.file("med")})) << "whole folder names only";
    EXPECT_FALSE(copy.isOnReadOnlyMedia({"/media/", "/run/media/"}));
    EXPECT_FALSE(copy.isManagedBySystem());
    EXPECT_TRUE(copy.canBeReplaced());

    const InstalledCopy packaged{"/usr", "app.wordlark.Wordlark", 41};
    EXPECT_TRUE(packaged.isManagedBySystem());
    EXPECT_TRUE((InstalledCopy{"/usr/lib/wordlark", "", 0}).isManagedBySystem());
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
    EXPECT_TRUE(copy->isOnReadOnlyMedia({}));
    EXPECT_FALSE(copy->canBeReplaced());
}

} // namespace
} // namespace lark
