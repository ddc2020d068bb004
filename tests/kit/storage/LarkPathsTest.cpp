/*
 * Checks that the product folder lies under XDG_DATA_HOME unless an override is set, and that the
 * resource bundle resolves to the same existing folder on repeated calls. The paths test changes
 * the process environment and the override, both shared by the whole process, so it puts them back
 * before it ends.
 */
#include "kit/storage/LarkPaths.h"
#include "kit/storage/ResourceBundle.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(LarkPaths, ProductFolderIsWordlarkInTheDataFolderAndCanBeRedirected) {
    test::TempFolder data;
    // qgetenv() returns an empty array for an unset variable and for an empty one alike, so this
    // flag decides between restoring and unsetting.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    EXPECT_EQ(LarkPaths::appSupport(), data.path() + "/Wordlark");
    EXPECT_FALSE(QFileInfo::exists(data.file("Wordlark"))) << "computing the folder creates nothing";

    LarkPaths::setAppSupportOverride("/tmp/elsewhere");
    EXPECT_EQ(LarkPaths::appSupport(), "/tmp/elsewhere");
    LarkPaths::setAppSupportOverride({});
    EXPECT_EQ(LarkPaths::appSupport(), data.path() + "/Wordlark") << "an empty override restores the default";
    if (wasSet)
        qputenv("XDG_DATA_HOME", saved);
    else
        qunsetenv("XDG_DATA_HOME");
}

TEST(ResourceBundle, IsFoundAndKeptForTheProcess) {
    const QString bundle = LarkKit::resourceBundle();
    EXPECT_TRUE(bundle.endsWith("/LarkKit_LarkKit.bundle"));
    EXPECT_TRUE(QFileInfo(bundle).isDir());
    EXPECT_EQ(LarkKit::resourceBundle(), bundle);
}

} // namespace
} // namespace lark
