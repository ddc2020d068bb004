#include "kit/models/ModelCatalog.h"

#include "kit/models/ModelsFile.h"
#include "kit/storage/AtomicFile.h"
#include "tests/support/CatalogFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(ModelCatalogTest, BootstrapLaysTheDownloadedFileOverTheBuiltInCatalog) {
    test::TempFolder folder;
    const QString remote = folder.file("models-remote.json");
    EXPECT_EQ(ModelCatalog::bootstrap(remote), ModelCatalog::bundled()) << "no file";

    ASSERT_TRUE(AtomicFile::write(remote, "not json"));
    EXPECT_EQ(ModelCatalog::bootstrap(remote), ModelCatalog::bundled()) << "a file that does not parse";
    EXPECT_FALSE(QFile::exists(remote)) << "it is set aside, so the next fetch replaces it";
    EXPECT_EQ(QDir(folder.path()).entryList({"models-remote.json.unreadable-*"}).size(), 1);

    const CatalogEntry first = ModelCatalog::bundled().transcription.entries.first();
    ASSERT_TRUE(AtomicFile::write(remote, QStringLiteral(R"({"schema":1,"transcription":{"models":[
        {"provider":"%1","id":"%2","name":"Renamed"}]}})")
                                              .arg(first.provider, first.modelID)
                                              .toUtf8()));
    const ModelCatalogData merged = ModelCatalog::bootstrap(remote);
    EXPECT_EQ(merged.transcription.entries.first().name, "Renamed");
    EXPECT_EQ(merged.cleanup, ModelCatalog::bundled().cleanup);
    EXPECT_EQ(merged.updated, ModelCatalog::bundled().updated)
        << "the built-in edition when the file has none";
}

TEST(ModelCatalogTest, BootstrapRemovesTheTemporaryOfAnInterruptedDownload) {
    test::TempFolder folder;
    for (const char* name : {"models-remote.json.AbCdEf", "notes.txt.AbCdEf"})
        ASSERT_TRUE(AtomicFile::write(folder.file(name), "partial"));
    EXPECT_EQ(ModelCatalog::bootstrap(folder.file("models-remote.json")), ModelCatalog::bundled());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"notes.txt.AbCdEf"});
}

TEST(ModelCatalogTest, DownloadedFileThatIsAlmostJSONIsSetAside) {
    const CatalogEntry first = ModelCatalog::bundled().transcription.entries.first();
    const QString renaming = QStringLiteral(R"({"schema":%1,"transcription":{"models":[
        {"provider":"%2","id":"%3","name":"%4"}]}})");
    const struct {
        const char* name;
        QString schema;
        QString modelName;
    } cases[] = {
        {"number ending in a point", "1.", "Renamed"},
        {"raw tab in a string", "1", "Re\tnamed"},
        {"invalid escape", "1", R"(Re\x41named)"},
    };
    for (const auto& c : cases) {
        test::TempFolder folder;
        const QString remote = folder.file("models-remote.json");
        ASSERT_TRUE(AtomicFile::write(
            remote, renaming.arg(c.schema, first.provider, first.modelID, c.modelName).toUtf8()));
        EXPECT_EQ(ModelCatalog::bootstrap(remote), ModelCatalog::bundled()) << c.name;
        EXPECT_FALSE(QFile::exists(remote)) << c.name;
        EXPECT_EQ(QDir(folder.path()).entryList({"models-remote.json.unreadable-*"}).size(), 1) << c.name;
    }
}

TEST(ModelCatalogTest, ReplacingSwapsOnlyADifferentCatalog) {
    ModelCatalogData changed = ModelCatalog::current();
    changed.updated = QStringLiteral("another edition");
    {
        test::ScopedCatalog installed(changed);
        EXPECT_EQ(ModelCatalog::current().updated, "another edition");
        EXPECT_FALSE(ModelCatalog::replaceIfDifferent(changed));
        EXPECT_FALSE(ModelCatalog::differs(changed, ModelCatalog::current()));

        ModelCatalogData renamed = changed;
        renamed.cleanup.entries.first().name = QStringLiteral("Other");
        EXPECT_TRUE(ModelCatalog::differs(renamed, changed));
        EXPECT_EQ(ModelCatalog::cleanup(), changed.cleanup) << "a section copy";
    }
    EXPECT_NE(ModelCatalog::current().updated, "another edition");
}

TEST(ModelCatalogTest, ChangeSignalArrivesOnTheMainThread) {
    int changes = 0;
    const QMetaObject::Connection connection =
        QObject::connect(ModelCatalog::notifier(), &ModelCatalogNotifier::didChange, [&] { ++changes; });
    EXPECT_EQ(ModelCatalog::notifier()->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(ModelCatalog::notifier()->objectName(), "LarkModelCatalogDidChange");
    ModelCatalog::postDidChange();
    EXPECT_EQ(changes, 0) << "posted, not emitted in place";
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    QObject::disconnect(connection);
}

} // namespace
} // namespace lark
