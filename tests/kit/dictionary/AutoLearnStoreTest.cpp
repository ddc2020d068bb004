/*
 * Exercises the store that counts sightings of a correction and remembers the pairs that were
 * added automatically. A pair is kept under one lower-case key such as "teh→the", with open counts
 * in the file's "pending" object and finished pairs in its "autoAdded" array. The store reads its
 * folder when it is constructed, so tests plant files first or open a second store to see what was
 * saved. Without a writer a change is on disk when the call returns; with one, the file changes
 * when the queued steps run.
 */
#include "kit/dictionary/AutoLearnStore.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace lark {
namespace {

// A file that cannot be opened gives an empty object. Looking up a count in it then yields 0, so
// the test fails on its comparison instead of crashing.
QJsonObject storedFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// ASSERT_TRUE leaves just this function when it fails, and the calling test goes on. The file
// closes on return, so its bytes are on disk before a store is opened on the folder.
void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class AutoLearnStoreTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    // Members are initialised in the order they are declared, so folder has to stay above path.
    QString path = folder.file("autolearn.json");
};

TEST_F(AutoLearnStoreTest, TheSecondSightingInAnyCaseIsLearned) {
    AutoLearnStore store(folder.path());
    // "Teh" and "teh", "the" and "The" fold into the same key. The first call sets its count to 1,
    // the second returns true and drops the key, and so the third is a first sighting again.
    EXPECT_FALSE(store.noteSighting("Teh", "the"));
    EXPECT_EQ(storedFile(path).value("pending").toObject().value(QStringLiteral("teh→the")).toInt(), 1);
    EXPECT_TRUE(store.noteSighting("teh", "The"));
    EXPECT_TRUE(storedFile(path).value("pending").toObject().isEmpty());
    EXPECT_FALSE(store.noteSighting("teh", "the")) << "counting starts over";
}

// With a writer (the store thread in the program), a save is only handed over: the caller never waits
// for the disk, and the steps, run in order, leave the latest state in the file.
TEST_F(AutoLearnStoreTest, SavesHandedToAWriterLeaveTheLatestStateWhenRunInOrder) {
    // Declared before the store, because the writer keeps a reference to this list and must not
    // outlive it.
    QList<std::function<void()>> steps;
    AutoLearnStore store(folder.path());
    store.setWriter([&steps](std::function<void()> step) { steps.append(std::move(step)); });
    EXPECT_FALSE(store.noteSighting("recieve", "receive"));
    EXPECT_TRUE(store.noteSighting("recieve", "receive"));
    store.recordAutoAdd("recieve", "receive");
    // Three changes have been made and three steps are waiting, but the file appears when the
    // first one runs. Questions are answered from memory meanwhile, so wasAutoAdded() already says
    // yes.
    EXPECT_FALSE(QFile::exists(path)) << "nothing was written on the caller's thread";
    EXPECT_TRUE(store.wasAutoAdded("recieve", "receive"));

    ASSERT_EQ(steps.size(), 3);
    for (const auto& step : steps)
        step();
    // The second sighting removed the pair from "pending" and recordAutoAdd() put it here. Steps
    // run out of order could leave an older state as the last one written.
    EXPECT_EQ(storedFile(path).value("autoAdded").toArray().toVariantList(),
              QVariantList{QStringLiteral("recieve→receive")});
    EXPECT_TRUE(storedFile(path).value("pending").toObject().isEmpty());
}

TEST_F(AutoLearnStoreTest, AutoAddedPairsAreRememberedInAnyCaseAndSorted) {
    {
        AutoLearnStore store(folder.path());
        // Recorded as zed, recieve, alpha and stored in alphabetical order, so the file does not
        // depend on the order of learning. A pair that differs just in case, like zed and Zed, is
        // stored as "zed→zed".
        store.recordAutoAdd("zed", "Zed");
        store.recordAutoAdd("Recieve", "receive");
        store.recordAutoAdd("alpha", "Alpha");
        EXPECT_TRUE(store.wasAutoAdded("RECIEVE", "Receive"));
        // The key is the whole pair: the same misspelling with another correction has not been
        // added.
        EXPECT_FALSE(store.wasAutoAdded("recieve", "recede"));
    }
    const QJsonArray stored = storedFile(path).value("autoAdded").toArray();
    EXPECT_EQ(stored.toVariantList(),
              (QVariantList{QStringLiteral("alpha→alpha"), QStringLiteral("recieve→receive"),
                            QStringLiteral("zed→zed")}));
    AutoLearnStore reopened(folder.path());
    EXPECT_TRUE(reopened.wasAutoAdded("zed", "ZED"));
}

TEST_F(AutoLearnStoreTest, LoadsWhatItSaved) {
    {
        AutoLearnStore store(folder.path());
        // The count of 1 has to reach the file, because the store goes away at the end of this
        // block. The reopened one then answers true to what is its own first call.
        store.noteSighting("colour", "color");
    }
    AutoLearnStore reopened(folder.path());
    EXPECT_TRUE(reopened.noteSighting("colour", "color"));
}

TEST_F(AutoLearnStoreTest, FilesOfOtherShapes) {
    struct Case {
        const char* name;
        QByteArray contents;
        bool setAside;
        qsizetype autoAdded;
        qsizetype pending;
    };
    // "autoAdded" must be there, while "pending" may be missing. A single value of the wrong type
    // rejects the file as a whole: the store starts empty and the file is moved aside.
    const Case cases[] = {
        {"only autoAdded", R"({"autoAdded":["a→b"]})", false, 1, 0},
        {"both", R"({"autoAdded":[],"pending":{"x→y":1}})", false, 0, 1},
        {"only pending", R"({"pending":{"x→y":1}})", true, 0, 0},
        {"not JSON", "{garbage", true, 0, 0},
        {"a count that is not a number", R"({"autoAdded":[],"pending":{"x→y":"one"}})", true, 0, 0},
        {"a key that is not text", R"({"autoAdded":[3]})", true, 0, 0},
    };
    for (const Case& c : cases) {
        // A folder for each case keeps a file set aside by one case from being counted in the
        // next.
        test::TempFolder caseFolder;
        const QString file = caseFolder.file("autolearn.json");
        put(file, c.contents);
        AutoLearnStore store(caseFolder.path());
        EXPECT_EQ(store.autoAdded().size(), c.autoAdded) << c.name;
        EXPECT_EQ(store.pending().size(), c.pending) << c.name;
        // The end of the name varies, so the file is found by its prefix. Its bytes must be the
        // planted ones, so that nothing the user had is lost by setting it aside.
        const QStringList asides = QDir(caseFolder.path()).entryList({"autolearn.json.unreadable-*"});
        EXPECT_EQ(asides.size(), c.setAside ? 1 : 0) << c.name;
        if (c.setAside) {
            QFile aside(caseFolder.file(asides.value(0)));
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(aside.readAll(), c.contents) << c.name << ": kept as it was";
        }
    }
}

TEST_F(AutoLearnStoreTest, CreatesItsFolderOnTheFirstSave) {
    // Neither "a" nor "b" exists yet, so the first save has to create both levels.
    const QString nested = folder.file("a/b");
    AutoLearnStore store(nested);
    EXPECT_FALSE(QFile::exists(nested)) << "nothing is written at creation";
    store.noteSighting("x", "y");
    EXPECT_TRUE(QFile::exists(nested + "/autolearn.json"));
    // Read and write for the owner, nothing for anyone else.
    EXPECT_EQ(test::unixMode(nested + "/autolearn.json"), 0600u);
}

TEST_F(AutoLearnStoreTest, StartRemovesTheTemporaryOfAnInterruptedWrite) {
    put(folder.file("autolearn.json.AbCdEf"), "partial");
    // Has the same kind of ending but belongs to another file. The cleanup goes by the store's own
    // file name and must leave this one alone.
    put(folder.file("notes.txt.AbCdEf"), "partial");
    AutoLearnStore store(folder.path());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"notes.txt.AbCdEf"});
}

} // namespace
} // namespace lark
