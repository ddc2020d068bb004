/*
 * Checks that the list model over a history store reports changes as exact row ranges, loads its
 * rows in pages, and keeps row, entry and search text together. A Follower plays the part of a
 * view: it builds its own list of ids from the model's signals, and the tests compare that list
 * with the store. The main test runs a table of changes, some made locally and some arriving from
 * a second store through a fake cloud, with the whole list held and with three rows held. All
 * stores read the fixture's clock, so ages and expiry are under the test's control.
 */
#include "app/windows/HistoryListModel.h"

#include "kit/history/HistorySyncPayload.h"
#include "kit/history/KeptAudio.h"
#include "kit/storage/AtomicFile.h"
#include "tests/support/FakeCloudStore.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <functional>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);

HistoryEntry dictation(const QString& text, const QDateTime& date) {
    return {QUuid::createUuid(), text, date};
}

// The ids a view holds, kept up to date from the model's signals alone: rows removed where the model
// says, rows inserted read from the model when it says they came.
class Follower {
public:
    // Takes the rows the model has now and listens from then on. The connections have no context
    // object and last as long as the model, so the Follower has to be alive whenever the model
    // signals.
    explicit Follower(const HistoryListModel& model)
        : model_(model) {
        for (int row = 0; row < model.rowCount(); ++row)
            ids << id(row);
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [this](const QModelIndex&, int first, int last) {
                             // First and last are both included, so removing rows 1 and 2 takes 2
                             // - 1 + 1 = 2 ids away and counts as one removal.
                             ids.remove(first, last - first + 1);
                             ++removals;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             // The signal comes after the rows are in the model, so they can be
                             // read from it. Going upwards puts each id at its final place, as the
                             // rows before it are already in.
                             for (int row = first; row <= last; ++row)
                                 ids.insert(row, id(row));
                             ++insertions;
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] {
            // A reset says nothing about what changed, so the list is read again from the start.
            // It is counted so that a test can insist that none happened.
            ids.clear();
            for (int row = 0; row < model_.rowCount(); ++row)
                ids << id(row);
            ++resets;
        });
    }

    QList<QUuid> ids;
    int removals = 0;
    int insertions = 0;
    int resets = 0;

private:
    QUuid id(int row) const { return model_.data(model_.index(row), HistoryListModel::idRole).toUuid(); }

    const HistoryListModel& model_;
};

// The ids in the store's order, to compare with those of the Follower.
QList<QUuid> ids(const QList<HistoryEntry>& entries) {
    QList<QUuid> result;
    for (const HistoryEntry& entry : entries)
        result << entry.id;
    return result;
}

class HistoryListModelTest : public ::testing::Test {
protected:
    // The kept audio folder is a setting for the whole process: it points into the temporary
    // folder during a test and is cleared afterwards, so that later tests do not inherit it.
    void SetUp() override { KeptAudio::setDirectoryOverride(folder.file("recent-audio")); }
    void TearDown() override { KeptAudio::setDirectoryOverride(std::nullopt); }

    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    test::TestClock clock{now};
};

// Each way the history changes reaches the model as the rows that came and went, never as a list read
// again, and the rows read afterwards are the store's, each with its own text. Holding only the newest
// three of the five entries, the model holds the store's first rows after each change, and fetching
// the rest then lists the whole history.
TEST_F(HistoryListModelTest, TheRowsFollowEveryChangeOfTheHistoryRowByRow) {
    // These count signals, and one signal can cover several neighbouring rows.
    struct Signals {
        int removals;
        int insertions;
    };
    struct Case {
        const char* name;
        // The last argument is a copy of the entries from before the change, newest first, so a
        // case can name an entry by its old row even after removing others.
        std::function<void(HistoryStore& store, HistoryStore& peer, const QList<HistoryEntry>& listed)>
            change;
        Signals expected;
    };
    const Case cases[] = {
        {"a new dictation",
         [&](HistoryStore& store, auto&, auto&) { store.add(dictation("new", clock.now())); },
         {0, 1}},
        {"an entry replaced under its id",
         [](HistoryStore& store, auto&, const QList<HistoryEntry>& listed) {
             // The same id with another text: the old row goes and a new one comes, hence one
             // removal and one insertion.
             HistoryEntry again = listed[2];
             again.text = "said again";
             store.add(again);
         },
         {1, 1}},
        {"a new dictation while the two oldest expire",
         [&](HistoryStore& store, auto&, auto&) {
             // After 8 days and an hour, the entries of 22 and 23 days are more than 30 days old,
             // past the default period, while the one of 2 days is only 10. The two expired rows
             // are neighbours and go in one removal.
             clock.advance(8 * 86'400 + 3600);
             store.add(dictation("a week on", clock.now()));
         },
         {1, 1}},
        {"two entries removed apart",
         [](HistoryStore& store, auto&, auto& listed) {
             // Rows 0 and 3 do not touch, so they cannot be told as one range and need two
             // removals.
             store.remove({listed[0].id, listed[3].id});
         },
         {2, 0}},
        {"two neighbours removed",
         [](HistoryStore& store, auto&, auto& listed) {
             store.remove({listed[1].id, listed[2].id});
         },
         {1, 0}},
        {"the list cleared", [](HistoryStore& store, auto&, auto&) { store.clear(); }, {1, 0}},
        {"entries pulled from another computer",
         [&](HistoryStore&, HistoryStore& peer, const QList<HistoryEntry>& listed) {
             // The three dates put the new rows in three separate places: one second older than
             // row 1, newer than row 0, and older than the last row. That makes three insertions
             // even when they arrive together.
             peer.add(dictation("between", listed[1].date.addSecs(-1)));
             peer.add(dictation("newest elsewhere", clock.now().addSecs(1)));
             peer.add(dictation("oldest", listed[4].date.addSecs(-1)));
         },
         {0, 3}},
        {"a deletion pulled from another computer",
         [](HistoryStore&, HistoryStore& peer, const QList<HistoryEntry>& listed) {
             peer.remove({listed[4].id});
         },
         {1, 0}},
    };
    // The first run uses the model's own page size, which holds all five entries; the second holds
    // three, so some changes fall partly or wholly outside the rows the model has.
    for (const qsizetype page : {HistoryListModel::pageRows, qsizetype(3)})
        for (const Case& c : cases) {
            const bool paged = page == 3;
            // Folder, cloud and stores are new for every run, so no case sees the entries of
            // another.
            const test::TempFolder library;
            test::FakeCloud cloud;
            test::FakeCloudStore here(cloud), elsewhere(cloud);
            // One case moves the shared clock forward, so it is set back before the entries are
            // made.
            clock.set(now);
            // Five entries a day apart, the two oldest three weeks and more back.
            QList<QByteArray> encoded;
            for (const int days : {0, 1, 2, 22, 23})
                encoded << dictation(QStringLiteral("%1 days ago").arg(days), now.addDays(-days)).encoded();
            // The history file is written before the store is built, so the store starts with
            // these entries instead of adding them one by one.
            ASSERT_TRUE(AtomicFile::write(library.file("here/history.json"), joinJsonArray(encoded)));
            HistoryStore store(library.file("here"), defaults, &here, clock);
            HistoryStore peer(library.file("peer"), defaults, &elsewhere, clock);
            // Syncing that comes from starting the two stores is finished before the model and its
            // follower exist, so the signals counted later belong to the change.
            cloud.settle();
            HistoryListModel model(store, page);
            Follower follower(model);
            ASSERT_EQ(follower.ids, ids(store.entries()).first(model.rowCount())) << c.name;
            ASSERT_EQ(model.rowCount(), paged ? 3 : 5) << c.name;

            // A copy, because the change alters the store's own list while the case is still
            // reading from this one.
            c.change(store, peer, QList<HistoryEntry>(store.entries()));
            // Changes made by the peer reach the first store through the cloud, so they have to
            // settle before the rows are compared.
            cloud.settle();

            // Checked first and fatally, because taking the first n entries of a shorter list is
            // not allowed.
            ASSERT_LE(model.rowCount(), store.entries().size()) << c.name;
            EXPECT_EQ(follower.ids, ids(store.entries()).first(model.rowCount()))
                << c.name << " paged " << paged;
            // Signal counts are compared only with the whole list held. With three rows held,
            // removing rows 0 and 3 touches just one row the model has, and fetching inserts rows
            // of its own.
            if (paged) {
                while (model.canFetchMore({}))
                    model.fetchMore({});
            } else {
                EXPECT_EQ(follower.removals, c.expected.removals) << c.name;
                EXPECT_EQ(follower.insertions, c.expected.insertions) << c.name;
            }
            EXPECT_EQ(follower.ids, ids(store.entries())) << c.name << " paged " << paged;
            EXPECT_EQ(model.rowCount(), store.entries().size()) << c.name;
            EXPECT_EQ(follower.resets, 0) << c.name;
            for (int row = 0; row < model.rowCount(); ++row) {
                EXPECT_EQ(model.data(model.index(row)).toString(), store.entries()[row].text) << c.name;
                EXPECT_EQ(model.entry(row), store.entries()[row]) << c.name;
                // Looking up a row by id must give back the row the entry was read from.
                EXPECT_EQ(model.row(store.entries()[row].id), row) << c.name;
            }
        }
}

// A history read after the model was made arrives as one new list.
TEST_F(HistoryListModelTest, AHistoryReadLaterArrivesWhole) {
    const HistoryEntry a = dictation("a", now), b = dictation("b", now.addSecs(-60));
    ASSERT_TRUE(
        AtomicFile::write(folder.file("later/history.json"), joinJsonArray({a.encoded(), b.encoded()})));
    // With Reading::later the store does not read its file when it is built, so the model starts
    // empty although the file has two entries.
    HistoryStore store(folder.file("later"), defaults, nullptr, clock, nullptr, HistoryStore::Reading::later);
    HistoryListModel model(store);
    Follower follower(model);
    EXPECT_EQ(model.rowCount(), 0);
    // The store hands over the reading and the step that takes its result. Running both on the
    // spot finishes the load before the next line, without a thread or an event loop.
    store.load([](auto read, auto done) { done(read()); });
    EXPECT_EQ(follower.ids, (QList{a.id, b.id}));
    EXPECT_EQ(model.row(b.id), 1);
    // An id that is not in the list gives -1.
    EXPECT_EQ(model.row(QUuid::createUuid()), -1);
}

// What is worked out for a row (its search text) goes with the row, not with its place.
TEST_F(HistoryListModelTest, ARowsSearchTextMovesWithItsRow) {
    HistoryStore store(folder.file("search"), defaults, nullptr, clock);
    const HistoryEntry first = dictation("Straße", now.addSecs(-60));
    store.add(first);
    HistoryListModel model(store);
    // Asked for before the next change, so the text has been worked out for row 0 by the time the
    // entry moves. It is folded for searching: lower case, with ß as "ss".
    EXPECT_EQ(model.data(model.index(0), HistoryListModel::searchTextRole).toString(), "strasse");
    store.add(dictation("Next one", now));
    // The new entry now has row 0. A text remembered by row number would still give "strasse"
    // here.
    EXPECT_EQ(model.data(model.index(0), HistoryListModel::searchTextRole).toString(), "next one");
    EXPECT_EQ(model.data(model.index(1), HistoryListModel::searchTextRole).toString(), "strasse");
}

} // namespace
} // namespace lark
