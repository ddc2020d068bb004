/*
 * Tests the vocabulary store as several computers sharing one cloud. FakeCloud holds the common
 * values, and each FakeCloudStore is one computer's view of it, which learns of others' changes
 * through deliver() or settle(). A store loads its file and the cloud's list when constructed, and
 * an edit is then saved to both. Since the cloud keeps the whole list under a single key, the
 * later tests let computers edit at once, refuse uploads and relaunch. They check that the lists
 * end up equal, that no word is lost and that the exchange comes to rest.
 */
#include "kit/dictionary/VocabularyStore.h"

#include "kit/storage/AtomicFile.h"

#include "tests/support/FakeCloudStore.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace lark {
namespace {

// A new id on every call, so two words of the same spelling are different entries. A test that
// edits or removes a word later has to keep the value returned here.
VocabularyEntry word(const QString& correct, QStringList misspellings = {}) {
    return {QUuid::createUuid(), correct, misspellings};
}

// A device is a subfolder of the temporary folder, and all devices of a test share one cloud.
// Tests declare a FakeCloudStore before the VocabularyStore that points to it, so that it is
// destroyed after it.
class VocabularyStoreTest : public ::testing::Test {
protected:
    QString fileOf(const QString& device) const { return folder.file(device + "/vocabulary.json"); }
    // A missing file and an undecodable one both give no value, which differs from an empty list.
    // Comparing the result with an expected list therefore also checks that the file is there and
    // readable.
    std::optional<QList<VocabularyEntry>> fileList(const QString& device) const {
        const auto bytes = AtomicFile::read(fileOf(device));
        return bytes ? decodeVocabulary(*bytes) : std::nullopt;
    }
    QString localChangesOf(const QString& device) const {
        return folder.file(device + "/" + VocabularyStore::localChangesFileName);
    }
    // No value means that the key was never written or cannot be decoded; an uploaded empty list
    // would give a list of size 0.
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
    // An empty list in the cloud is not the same as none: a list found there replaces the local
    // one at start. A computer with nothing to say must therefore leave the key unset.
    EXPECT_TRUE(cloud.values.isEmpty());
    EXPECT_EQ(kvs.synchronizeCalls, 1);
}

TEST_F(VocabularyStoreTest, LocalEntriesSeedAnEmptyCloud) {
    const QList<VocabularyEntry> local = {word("Kubernetes"), word("Anthropic", {"and tropic"})};
    // Written before the store is constructed, because that is when the file is read. The upload
    // has to happen there too, as the test makes no edit.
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
    // preset() does not count as a write, so 0 shows that the store took the list without sending
    // it back.
    EXPECT_EQ(cloud.writes.value(VocabularyStore::cloudKey), 0);
}

TEST_F(VocabularyStoreTest, ANewComputerCreatesItsFolderToKeepThePulledList) {
    const QList<VocabularyEntry> remote = {word("Wordlark")};
    test::FakeCloudStore kvs(cloud);
    kvs.preset(VocabularyStore::cloudKey, encodeVocabulary(remote));
    // Neither folder level exists. Saving the pulled list has to create both, or the words would
    // be missing at a start without the cloud.
    VocabularyStore store(folder.file("new/Wordlark"), &kvs);
    EXPECT_EQ(fileList("new/Wordlark"), remote);
}

TEST_F(VocabularyStoreTest, AnUnreadableFileIsSetAsideAndNeverShrinksTheCloudList) {
    // Without its "misspellings" key the entry is invalid, and one invalid entry fails the whole
    // file. The store then starts empty, which must not be taken for a user who deleted every
    // word.
    ASSERT_TRUE(AtomicFile::write(fileOf("a"), R"([{"id":"x","correct":"no misspellings key"}])"));
    test::FakeCloudStore kvs(cloud);
    VocabularyStore store(folder.file("a"), &kvs);
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_EQ(QDir(folder.file("a")).entryList({"vocabulary.json.unreadable-*"}).size(), 1);

    // The cloud's list arrives later, unannounced; the first edit takes it before adding to it.
    const QList<VocabularyEntry> remote = {word("Kubernetes"), word("Anthropic")};
    kvs.preset(VocabularyStore::cloudKey, encodeVocabulary(remote));
    const VocabularyEntry added = word("Wordlark");
    // The store still believes that the list is empty. If it uploaded that plus the new word, the
    // cloud would shrink from two words to one, so it has to read the cloud's list first.
    store.add(added);
    EXPECT_EQ(store.entries(), remote + QList{added});
    EXPECT_EQ(cloudList(), remote + QList{added});
    EXPECT_EQ(fileList("a"), remote + QList{added});
}

TEST_F(VocabularyStoreTest, StartRemovesTheTemporariesOfInterruptedWrites) {
    for (const char* name :
         {"vocabulary.json.AbCdEf", "vocabulary-local-changes.json.XyZabc", "notes.txt.AbCdEf"})
        ASSERT_TRUE(AtomicFile::write(folder.file(QString("a/") + name), "partial"));
    // Without a cloud the cleanup works the same. It covers both of the store's own files and
    // leaves the temporary of notes.txt.
    VocabularyStore store(folder.file("a"), nullptr);
    EXPECT_EQ(QDir(folder.file("a")).entryList(QDir::Files), QStringList{"notes.txt.AbCdEf"});
}

TEST_F(VocabularyStoreTest, EditsSaveAsThePartsSay) {
    test::FakeCloudStore kvs(cloud);
    VocabularyStore store(folder.file("a"), &kvs);
    VocabularyEntry kube = word("Kubernetes");
    store.add(kube);
    // Has no correct spelling, so it is kept as an entry but left out of the glossary. The entry
    // of two spaces is not trimmed and does appear there.
    store.add(word("", {"uh"}));
    store.add(word("  "));
    EXPECT_EQ(store.glossary(), (QStringList{"Kubernetes", "  "}));

    const int writes = cloud.writes.value(VocabularyStore::cloudKey);
    // word() makes a new id, so nothing in the store matches.
    store.update(word("unknown id"));
    EXPECT_EQ(cloud.writes.value(VocabularyStore::cloudKey), writes)
        << "an update of an unknown id saves nothing";
    store.remove({QUuid::createUuid()});
    EXPECT_EQ(cloud.writes.value(VocabularyStore::cloudKey), writes + 1)
        << "a remove saves even when nothing matched";

    // Changes the test's own copy; the store sees it through update(), which finds the entry by
    // its id.
    kube.misspellings << "cooper netties";
    store.update(kube);
    EXPECT_EQ(store.entries().first(), kube);
    store.remove({kube.id});
    // Three entries were added and one was removed; the one with the empty spelling still counts.
    EXPECT_EQ(store.entries().size(), 2);
    EXPECT_EQ(fileList("a"), store.entries());
}

TEST_F(VocabularyStoreTest, AnEditReachesTheOtherComputers) {
    test::FakeCloudStore kvsA(cloud), kvsB(cloud), kvsC(cloud);
    VocabularyStore a(folder.file("a"), &kvsA);
    VocabularyStore b(folder.file("b"), &kvsB);
    VocabularyStore c(folder.file("c"), &kvsC);
    a.add(word("Wordlark", {"word lark"}));
    // Bounds how long the exchange may go on. If a pull caused an upload, the computers would keep
    // answering each other.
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

// Sorted, because the order after a merge depends on whose list arrived first. Comparing the
// stores with each other still covers ids and order.
QStringList spellings(const QList<VocabularyEntry>& entries) {
    QStringList words;
    for (const VocabularyEntry& entry : entries)
        words << entry.correct;
    words.sort();
    return words;
}

TEST_F(VocabularyStoreTest, WordsAddedOnTwoComputersAtOnceAreBothKept) {
    test::FakeCloudStore kvsA(cloud), kvsB(cloud);
    VocabularyStore a(folder.file("a"), &kvsA);
    VocabularyStore b(folder.file("b"), &kvsB);
    a.add(word("Kubernetes"));
    // This upload replaces the list that held Kubernetes. The first computer has to notice that
    // its word is missing from what it receives and add it again.
    b.add(word("Wordlark")); // before the first computer's list arrived
    EXPECT_LE(cloud.settle(), 3);
    EXPECT_EQ(spellings(a.entries()), (QStringList{"Kubernetes", "Wordlark"}));
    EXPECT_EQ(b.entries(), a.entries());
    EXPECT_EQ(cloudList(), a.entries());
    EXPECT_EQ(fileList("b"), a.entries());
}

// Another key's change brings back this computer's own list, which no other computer has shown yet.
TEST_F(VocabularyStoreTest, ThisComputersOwnListComingBackConfirmsNothing) {
    test::FakeCloudStore kvsA(cloud), kvsB(cloud);
    VocabularyStore a(folder.file("a"), &kvsA);
    VocabularyStore b(folder.file("b"), &kvsB);
    a.add(word("Kubernetes"));
    kvsB.setValue("unrelated", 1);
    // If the store took this echo as proof that the others have its word, it would forget its own
    // change. The next list from b, which lacks Kubernetes, would then look like a deletion and
    // the word would be lost.
    ASSERT_TRUE(kvsA.deliver());
    b.add(word("Wordlark")); // made before the first computer's list arrived
    EXPECT_LE(cloud.settle(), 3);
    EXPECT_EQ(spellings(a.entries()), (QStringList{"Kubernetes", "Wordlark"}));
    EXPECT_EQ(b.entries(), a.entries());
}

// Each case starts from one word both computers found in the cloud, "Kubernetes", and ends with both
// holding `expected`.
TEST_F(VocabularyStoreTest, TheLastWriterWinsForTheSameEntry) {
    struct Case {
        const char* name;
        std::function<void(VocabularyStore& a, VocabularyStore& b, const VocabularyEntry& shared)> steps;
        QStringList expected;
    };
    // Takes the entry by value: the copy keeps the id, so the store sees an edit of the same
    // entry, and the shared original stays as it was.
    const auto renamed = [](VocabularyEntry entry, const QString& correct) {
        entry.correct = correct;
        return entry;
    };
    // The order of the calls decides, whether or not the second computer had seen the first
    // change. A deletion counts as a write like any other: edit then delete leaves nothing, while
    // delete then edit brings the word back as Kube.
    const Case cases[] = {
        {"b edits after seeing a's edit",
         [&](VocabularyStore& a, VocabularyStore& b, const VocabularyEntry& shared) {
             a.update(renamed(shared, "K8s"));
             cloud.settle();
             b.update(renamed(shared, "Kube"));
         },
         {"Kube"}},
        {"both edit at once, b second",
         [&](VocabularyStore& a, VocabularyStore& b, const VocabularyEntry& shared) {
             a.update(renamed(shared, "K8s"));
             b.update(renamed(shared, "Kube"));
         },
         {"Kube"}},
        {"both edit at once, a second",
         [&](VocabularyStore& a, VocabularyStore& b, const VocabularyEntry& shared) {
             b.update(renamed(shared, "Kube"));
             a.update(renamed(shared, "K8s"));
         },
         {"K8s"}},
        {"b deletes after seeing a's edit",
         [&](VocabularyStore& a, VocabularyStore& b, const VocabularyEntry& shared) {
             a.update(renamed(shared, "K8s"));
             cloud.settle();
             b.remove({shared.id});
         },
         {}},
        {"a deletes while b edits, b second",
         [&](VocabularyStore& a, VocabularyStore& b, const VocabularyEntry& shared) {
             a.remove({shared.id});
             b.update(renamed(shared, "Kube"));
         },
         {"Kube"}},
        {"a edits while b deletes, b second",
         [&](VocabularyStore& a, VocabularyStore& b, const VocabularyEntry& shared) {
             a.update(renamed(shared, "K8s"));
             b.remove({shared.id});
         },
         {}},
        {"b deletes a's new word after seeing it",
         [&](VocabularyStore& a, VocabularyStore& b, const VocabularyEntry&) {
             a.add(word("Wordlark"));
             cloud.settle();
             // The new word was appended, so it is last in b's list; b knows its id just from the
             // list it pulled.
             b.remove({b.entries().last().id});
         },
         {"Kubernetes"}},
        {"a deletes while b adds another word",
         [&](VocabularyStore& a, VocabularyStore& b, const VocabularyEntry& shared) {
             a.remove({shared.id});
             b.add(word("Wordlark"));
         },
         {"Wordlark"}},
        {"a edits twice while b, having seen the first edit, adds a word",
         [&](VocabularyStore& a, VocabularyStore& b, const VocabularyEntry& shared) {
             a.update(renamed(shared, "K8s"));
             cloud.settle();
             a.update(renamed(shared, "Kube"));
             // This upload still says K8s, but that is a's first edit carried along, not a change
             // made by b. It must not undo a's second edit, so the result is Kube and not K8s.
             b.add(word("Wordlark"));
         },
         {"Kube", "Wordlark"}},
    };
    for (const Case& c : cases) {
        test::TempFolder caseFolder;
        // Emptied in place, before this case's stores are attached to it; those of the previous
        // case are already gone.
        cloud = test::FakeCloud();
        test::FakeCloudStore kvsA(cloud), kvsB(cloud);
        const VocabularyEntry shared = word("Kubernetes");
        // Set before the stores exist, so both find the word at launch and neither has a change of
        // its own recorded for it.
        kvsA.preset(VocabularyStore::cloudKey, encodeVocabulary({shared}));
        VocabularyStore a(caseFolder.file("a"), &kvsA);
        VocabularyStore b(caseFolder.file("b"), &kvsB);
        c.steps(a, b, shared);
        EXPECT_LE(cloud.settle(), 3) << c.name << ": the computers keep overwriting each other";
        EXPECT_EQ(spellings(a.entries()), c.expected) << c.name;
        EXPECT_EQ(b.entries(), a.entries()) << c.name;
        EXPECT_EQ(cloudList(), a.entries()) << c.name;
    }
}

// Three computers add, edit, remove and relaunch in a random order, each seeing the others' lists only
// now and then. In the end they agree, without overwriting each other for ever, and every word that
// nobody edited or removed is there.
TEST_F(VocabularyStoreTest, RandomEditsOnThreeComputersEndInOneListWithEveryUntouchedWord) {
    for (quint32 seed = 1; seed <= 12; ++seed) {
        // The seed fixes which steps are taken and on which computer, so a failing seed can be run
        // again. The entry ids are new in every run.
        QRandomGenerator random(seed);
        test::TempFolder caseFolder;
        cloud = test::FakeCloud();
        // Declared before the stores, so that they are destroyed after them. The pointers handed
        // out below stay valid while the vector grows, because it holds unique_ptr and not the
        // objects themselves.
        std::vector<std::unique_ptr<test::FakeCloudStore>> kvs;
        std::vector<std::unique_ptr<VocabularyStore>> stores;
        for (int i = 0; i < 3; ++i) {
            kvs.push_back(std::make_unique<test::FakeCloudStore>(cloud));
            stores.push_back(
                std::make_unique<VocabularyStore>(caseFolder.file(QString::number(i)), kvs[i].get()));
        }
        QSet<QUuid> added, touched;
        for (int step = 0; step < 30; ++step) {
            const int device = int(random.bounded(3));
            VocabularyStore& store = *stores[device];
            const int action = int(random.bounded(10));
            // Of ten equally likely actions four add, two edit, one removes, one relaunches and
            // two deliver. An empty store turns any of them into an add, since there would be no
            // entry to pick for an edit or removal.
            if (action < 4 || store.entries().isEmpty()) {
                const VocabularyEntry entry = word(QString("w%1").arg(step));
                added.insert(entry.id);
                store.add(entry);
            } else if (action < 6) {
                VocabularyEntry entry = store.entries()[random.bounded(int(store.entries().size()))];
                // The added mark makes sure that the spelling really changes, even when a word is
                // edited several times.
                entry.correct += "'";
                touched.insert(entry.id);
                store.update(entry);
            } else if (action < 7) {
                const QUuid id = store.entries()[random.bounded(int(store.entries().size()))].id;
                touched.insert(id);
                store.remove({id});
            } else if (action < 8) {
                // The old store goes first. Assigning directly would build the new one while the
                // old one was still working on the same folder and cloud view.
                stores[device].reset();
                stores[device] = std::make_unique<VocabularyStore>(caseFolder.file(QString::number(device)),
                                                                   kvs[device].get());
            } else {
                // Picks its own computer at random, not the one chosen for this step, so lists
                // arrive independently of who is editing.
                kvs[random.bounded(3)]->deliver();
            }
        }
        EXPECT_LE(cloud.settle(), 6) << "seed " << seed;
        EXPECT_EQ(stores[1]->entries(), stores[0]->entries()) << "seed " << seed;
        EXPECT_EQ(stores[2]->entries(), stores[0]->entries()) << "seed " << seed;
        QSet<QUuid> present;
        for (const VocabularyEntry& entry : stores[0]->entries())
            present.insert(entry.id);
        // Edited and removed words are left out, because their fate depends on who wrote last.
        // Whatever remains after taking away the words present is a word that was lost. Looking at
        // the first store is enough, as the others were compared with it above.
        EXPECT_TRUE((added - touched).subtract(present).isEmpty()) << "seed " << seed;
    }
}

TEST_F(VocabularyStoreTest, AWordTheCloudRefusedIsKeptThroughPullsAndSentAgain) {
    test::FakeCloudStore kvsA(cloud), kvsB(cloud);
    VocabularyStore a(folder.file("a"), &kvsA);
    VocabularyStore b(folder.file("b"), &kvsB);
    const VocabularyEntry shared = word("Kubernetes");
    a.add(shared);
    cloud.settle();

    // From here on the cloud drops what a writes to this key, as the unchanged cloud list after
    // the add shows, while b can still write.
    kvsA.refusing.insert(VocabularyStore::cloudKey);
    const VocabularyEntry refused = word("Wordlark");
    a.add(refused);
    EXPECT_EQ(cloudList(), QList{shared});
    // The list that b sends lacks Wordlark, simply because b never saw it. The first computer must
    // not read that as a deletion.
    b.add(word("Anthropic"));
    cloud.settle();
    EXPECT_TRUE(a.entries().contains(refused)) << "a pull of another computer's list keeps the word";
    EXPECT_EQ(fileList("a"), a.entries());

    // The store has room again; the next pull, even of an unrelated key, sends the word up.
    kvsA.refusing.clear();
    kvsB.setValue("unrelated", 1);
    cloud.settle();
    EXPECT_EQ(spellings(a.entries()), (QStringList{"Anthropic", "Kubernetes", "Wordlark"}));
    EXPECT_EQ(b.entries(), a.entries());
    EXPECT_EQ(cloudList(), a.entries());
}

TEST_F(VocabularyStoreTest, AChangeTheCloudRefusedSurvivesARelaunch) {
    struct Case {
        const char* name;
        bool refusedAfterRelaunch;
    };
    for (const Case& c :
         {Case{"the store takes it after the relaunch", false}, Case{"the store still refuses it", true}}) {
        test::TempFolder caseFolder;
        cloud = test::FakeCloud();
        test::FakeCloudStore kvsA(cloud);
        const VocabularyEntry kept = word("Kubernetes");
        const VocabularyEntry removed = word("Anthropic");
        const VocabularyEntry added = word("Wordlark");
        {
            // The block ends this store like quitting the program, while kvsA lives on and goes on
            // refusing.
            VocabularyStore a(caseFolder.file("a"), &kvsA);
            a.add(kept);
            a.add(removed);
            kvsA.refusing.insert(VocabularyStore::cloudKey);
            a.add(added);
            a.remove({removed.id});
        }
        EXPECT_EQ(cloudList(), (QList{kept, removed})) << c.name;
        if (!c.refusedAfterRelaunch) kvsA.refusing.clear();

        // The file says Kubernetes and Wordlark, the cloud Kubernetes and Anthropic. A cloud list
        // normally wins at start, which would lose the added word and bring the removed one back.
        // The saved local changes have to be applied on top of it.
        VocabularyStore relaunched(caseFolder.file("a"), &kvsA);
        EXPECT_EQ(relaunched.entries(), (QList{kept, added})) << c.name;
        // When the cloud accepts writes again, the launch alone has to send the list up, as no
        // edit follows. When it still refuses, just the computer's own list is right.
        const QList<VocabularyEntry> expectedInCloud =
            c.refusedAfterRelaunch ? QList{kept, removed} : QList{kept, added};
        EXPECT_EQ(cloudList(), expectedInCloud) << c.name;
    }
}

TEST_F(VocabularyStoreTest, LocalChangesAreKeptUntilTheyAge) {
    {
        VocabularyStore alone(folder.file("alone"), nullptr);
        alone.add(word("Kubernetes"));
        EXPECT_FALSE(QFile::exists(localChangesOf("alone"))) << "without a cloud nothing is synced";
    }
    // Gives 0 for a missing file and for one that cannot be decoded, so an expected count above 0
    // also proves that the file is readable.
    const auto changesIn = [&](const QString& device) {
        const auto bytes = AtomicFile::read(localChangesOf(device));
        const auto changes = bytes ? VocabularyChanges::decode(*bytes) : std::nullopt;
        return changes ? changes->changes().size() : 0;
    };
    test::TestClock clock(QDateTime::currentDateTimeUtc());
    test::FakeCloudStore kvsA(cloud), kvsB(cloud);
    auto a = std::make_unique<VocabularyStore>(folder.file("a"), &kvsA, clock);
    VocabularyStore b(folder.file("b"), &kvsB, clock);
    a->add(word("Kubernetes"));
    cloud.settle();
    b.add(word("Wordlark"));
    cloud.settle();
    a = std::make_unique<VocabularyStore>(folder.file("a"), &kvsA, clock);
    EXPECT_EQ(changesIn("a"), 1) << "another computer's list and a relaunch keep it: a third may be away";

    // Exactly at the end of the lifetime the change is still kept, so Kubernetes and Anthropic
    // make 2.
    clock.advance(VocabularyStore::localChangeLifetime);
    a->add(word("Anthropic"));
    EXPECT_EQ(changesIn("a"), 2) << "the first change is kept for 90 days";
    // One step past the limit Kubernetes is dropped as Ubuntu is added. The count is 2 again, but
    // now for Anthropic and Ubuntu.
    clock.advance(1);
    a->add(word("Ubuntu"));
    EXPECT_EQ(changesIn("a"), 2) << "and given up after that";
}

TEST_F(VocabularyStoreTest, AnUnreadableLocalChangesFileIsSetAside) {
    const QList<VocabularyEntry> local = {word("Kubernetes")};
    ASSERT_TRUE(AtomicFile::write(fileOf("a"), encodeVocabulary(local)));
    // Valid JSON, but the id is not one, so the file is rejected. The word list itself is intact
    // and equal to the cloud's, so losing the change history must not alter it.
    ASSERT_TRUE(AtomicFile::write(localChangesOf("a"), "[{\"id\":\"not an id\"}]"));
    test::FakeCloudStore kvs(cloud);
    kvs.preset(VocabularyStore::cloudKey, encodeVocabulary(local));
    VocabularyStore store(folder.file("a"), &kvs);
    EXPECT_EQ(store.entries(), local);
    EXPECT_EQ(
        QDir(folder.file("a")).entryList({VocabularyStore::localChangesFileName + ".unreadable-*"}).size(),
        1);
}

} // namespace
} // namespace lark
