#include "kit/storage/LarkPaths.h"
#include "kit/storage/ResourceBundle.h"

#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(LarkPaths, ProductFolderIsWordlarkInTheDataFolderAndCanBeRedirected) {
    EXPECT_EQ(LarkPaths::appSupport(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Wordlark");
    LarkPaths::setAppSupportOverride("/tmp/elsewhere");
    EXPECT_EQ(LarkPaths::appSupport(), "/tmp/elsewhere");
    LarkPaths::setAppSupportOverride({});
    EXPECT_TRUE(LarkPaths::appSupport().endsWith("/Wordlark"));
}

TEST(ResourceBundle, IsFoundAndKeptForTheProcess) {
    const QString bundle = LarkKit::resourceBundle();
    EXPECT_TRUE(bundle.endsWith("/LarkKit_LarkKit.bundle"));
    EXPECT_TRUE(QFileInfo(bundle).isDir());
    EXPECT_EQ(LarkKit::resourceBundle(), bundle);
}

} // namespace
} // namespace lark
