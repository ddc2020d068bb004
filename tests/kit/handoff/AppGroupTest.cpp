#include "kit/handoff/AppGroup.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(AppGroupTest, IdentifierMustBeOneFolderName) {
    test::TempFolder parent;
    for (const QString bad : {"", ".", "..", "../escape", "a/b"}) {
        AppGroup group(bad, parent.path());
        EXPECT_FALSE(group.identifier()) << bad.toStdString();
        EXPECT_FALSE(group.defaults()) << bad.toStdString();
    }
    AppGroup group(QStringLiteral("group.ok"), parent.path());
    EXPECT_EQ(group.containerFolder(), parent.file("group.ok"));
}

TEST(AppGroupTest, RefreshSeesWhatAnotherWriterStored) {
    test::TempFolder parent;
    AppGroup reader(QStringLiteral("g"), parent.path());
    AppGroup writer(QStringLiteral("g"), parent.path());
    EXPECT_FALSE(reader.defaults()->string("k"));
    writer.defaults()->setString("k", "v");
    reader.refresh();
    EXPECT_EQ(reader.defaults()->string("k"), "v");
}

} // namespace
} // namespace lark
