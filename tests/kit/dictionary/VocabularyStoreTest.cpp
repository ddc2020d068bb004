#include "kit/dictionary/VocabularyStore.h"

#include "kit/storage/AtomicFile.h"

#include "tests/support/FakeCloudStore.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace lark {
namespace {

VocabularyEntry word(const QString& correct, QStringList misspellings = {}) {
    return {QUuid::createUuid(), correct, misspellings};
}

class VocabularyStoreTest : public ::testing::Test {
protected:
    QString fileOf(const QString& device) const { return folder.file(device + "/vocabulary.json"); }
    std::optional<QList<VocabularyEntry>> fileList(const QString& device) const {
        const auto bytes = AtomicFile::read(fileOf(device));
        return bytes ? decodeVocabulary(*bytes) : std::nullopt;
    }
    std::optional<QList<VocabularyEntry>> cloudList() const {
        const QVariant value = cloud.values.value(VocabularyStore::cloudKey);
        return value.isValid() ? decodeVocabulary(value.toByteArray()) : std::nullopt;
    }

    test::TempFolder folder;
    test::FakeCloud cloud;
};

TEST_F(VocabularyStoreTest, AFirstLaunchWritesNothing) {
    test::FakeCloudStore kvs(cloud);
    VocabularyStore store(folder.file("a"), &kvs);
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_FALSE(QFile::exists(fileOf("a")));
    EXPECT_TRUE(cloud.values.isEmpty());
    EXPECT_EQ(kvs.synchronizeCalls, 1);
}

TEST_F(VocabularyStoreTest, LocalEntriesSeedAnEmptyCloud) {
    const QList<VocabularyEntry> local = {word("Kubernetes"), word("Anthropic", {"and tropic"})};
    ASSERT_TRUE(AtomicFile::write(fileOf("a"), encodeVocabulary(local)));
    test::FakeCloudStore kvs(cloud);
    VocabularyStore store(folder.file("a"), &kvs);
    EXPECT_EQ(cloudList(), local);
}

TEST_F(VocabularyStoreTest, TheCloudListReplacesADifferentLocalOneAtStart) {
    const QList<VocabularyEntry> remote = {word("Wordlark")};
    ASSERT_TRUE(AtomicFile::write(fileOf("a"), encodeVocabulary({word("old")})));
    test::FakeCloudStore kvs(cloud);
    kvs.preset(VocabularyStore::cloudKey, encodeVocabulary(remote));
    VocabularyStore store(folder.file("a"), &kvs);
    EXPECT_EQ(store.entries(), remote);
    EXPECT_EQ(fileList("a"), remote);
    EXPECT_EQ(cloud.writes.value(VocabularyStore::cloudKey), 0);
}

TEST_F(VocabularyStoreTest, ANewComputerCreatesItsFolderToKeepThePulledList) {
    const QList<VocabularyEntry> remote = {word("Wordlark")};
    test::FakeCloudStore kvs(cloud);
    kvs.preset(VocabularyStore::cloudKey, encodeVocabulary(remote));
    VocabularyStore store(folder.file("new/Wordlark"), &kvs);
    EXPECT_EQ(fileList("new/Wordlark"), remote);
}

TEST_F(VocabularyStoreTest, AnUnreadableFileIsSetAsideAndNeverShrinksTheCloudList) {
    ASSERT_TRUE(AtomicFile::write(fileOf("a"), R"([{"id":"x","correct":"no misspellings key"}])"));
    test::FakeCloudStore kvs(cloud);
    VocabularyStore store(folder.file("a"), &kvs);
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_EQ(QDir(folder.file("a")).entryList({"vocabulary.json.unreadable-*"}).size(), 1);

    // The cloud's list arrives later, unannounced; the first edit takes it before adding to it.
    const QList<VocabularyEntry> remote = {word("Kubernetes"), word("Anthropic")};
    kvs.preset(VocabularyStore::cloudKey, encodeVocabulary(remote));
    const VocabularyEntry added = word("Wordlark");
    store.add(added);
    EXPECT_EQ(store.entries(), remote + QList{added});
    EXPECT_EQ(cloudList(), remote + QList{added});
    EXPECT_EQ(fileList("a"), remote + QList{added});
}

TEST_F(VocabularyStoreTest, StartRemovesTheTemporaryOfAnInterruptedWrite) {
    for (const char* name : {"vocabulary.json.AbCdEf", "notes.txt.AbCdEf"})
        ASSERT_TRUE(AtomicFile::write(folder.file(QString("a/") + name), "partial"));
    VocabularyStore store(folder.file("a"), nullptr);
    EXPECT_EQ(QDir(folder.file("a")).entryList(QDir::Files), QStringList{"notes.txt.AbCdEf"});
}

TEST_F(VocabularyStoreTest, EditsSaveAsThePartsSay) {
    test::FakeCloudStore kvs(cloud);
    VocabularyStore store(folder.file("a"), &kvs);
    VocabularyEntry kube = word("Kubernetes");
    store.add(kube);
    store.add(word("", {"uh"}));
    store.add(word("  "));
    EXPECT_EQ(store.glossary(), (QStringList{"Kubernetes", "  "}));

    const int writes = cloud.writes.value(VocabularyStore::cloudKey);
    store.update(word("unknown id"));
    EXPECT_EQ(cloud.writes.value(VocabularyStore::cloudKey), writes)
        << "an update of an unknown id saves nothing";
    store.remove({QUuid::createUuid()});
    EXPECT_EQ(cloud.writes.value(VocabularyStore::cloudKey), writes + 1)
        << "a remove saves even when nothing matched";

    kube.misspellings << "cooper netties";
    store.update(kube);
    EXPECT_EQ(store.entries().first(), kube);
    store.remove({kube.id});
    EXPECT_EQ(store.entries().size(), 2);
    EXPECT_EQ(fileList("a"), store.entries());
}

TEST_F(VocabularyStoreTest, AnEditReachesTheOtherComputers) {
    test::FakeCloudStore kvsA(cloud), kvsB(cloud), kvsC(cloud);
    VocabularyStore a(folder.file("a"), &kvsA);
    VocabularyStore b(folder.file("b"), &kvsB);
    VocabularyStore c(folder.file("c"), &kvsC);
    a.add(word("Wordlark", {"word lark"}));
    EXPECT_LE(cloud.settle(), 2);
    EXPECT_EQ(b.entries(), a.entries());
    EXPECT_EQ(c.entries(), a.entries());
    EXPECT_EQ(fileList("c"), a.entries());
    EXPECT_EQ(cloud.writes.value(VocabularyStore::cloudKey), 1) << "pulling writes nothing back";

    // A change that brings the same list writes nothing (the removed file stays removed).
    ASSERT_TRUE(QFile::remove(fileOf("c")));
    kvsB.setValue("unrelated", 1);
    EXPECT_TRUE(kvsC.deliver());
    EXPECT_FALSE(QFile::exists(fileOf("c")));
}

} // namespace
} // namespace lark
