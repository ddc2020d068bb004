#include "kit/models/ModelCatalogUpdater.h"

#include "kit/models/ModelCatalog.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/LarkPaths.h"
#include "tests/support/CatalogFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace lark {
namespace {

// A body that renames the first built-in speech model, padded with blanks to `size` bytes.
QByteArray renamingBody(const QString& name, qsizetype size = 0) {
    const CatalogEntry first = ModelCatalog::bundled().transcription.entries.first();
    QByteArray body =
        QStringLiteral(R"({"schema":1,"transcription":{"models":[{"provider":"%1","id":"%2","name":"%3"}]}})")
            .arg(first.provider, first.modelID, name)
            .toUtf8();
    if (size > body.size()) body.append(QByteArray(size - body.size(), ' '));
    return body;
}

struct Answer {
    int status = 200;
    std::string body;
    std::string etag;
    bool notModifiedForETag = false; // a request naming `etag` gets 304, as a real server answers
};

class ModelCatalogUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        LarkPaths::setAppSupportOverride(folder.file("support"));
        server.get("/models/v1.json", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(answerLock);
            if (answer.notModifiedForETag && request.get_header_value("If-None-Match") == answer.etag) {
                response.status = 304;
                return;
            }
            response.status = answer.status;
            if (!answer.etag.empty()) response.set_header("ETag", answer.etag);
            if (answer.status == 200) response.set_content(answer.body, "application/json");
        });
        server.start();
        QCoreApplication::processEvents(); // signals other tests left queued
        QObject::connect(ModelCatalog::notifier(), &ModelCatalogNotifier::didChange, &counter,
                         [this] { ++changes; });
    }
    void TearDown() override { LarkPaths::setAppSupportOverride({}); }

    void answerWith(Answer next) {
        std::lock_guard lock(answerLock);
        answer = std::move(next);
    }
    // Delivers the change signals posted so far.
    int deliveredChanges() {
        QCoreApplication::processEvents();
        return changes;
    }
    QString firstSpeechName() const { return *ModelCatalog::transcription().entries.first().name; }
    std::string lastIfNoneMatch() const { return server.requests().back().header("If-None-Match"); }

    test::ScopedCatalog restoreCatalog{ModelCatalog::current()};
    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    test::TestClock clock{QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC)};
    test::LoopbackServer server;
    HttpClient http;
    std::mutex answerLock;
    Answer answer;
    QObject counter;
    int changes = 0;
};

TEST_F(ModelCatalogUpdaterTest, FetchStoresTheFileAndTheETagThenAsksConditionally) {
    ModelCatalogUpdater updater(defaults, http, server.baseURL(), clock);
    answerWith({200, renamingBody("Renamed").toStdString(), "\"v1\""});
    EXPECT_TRUE(updater.refresh(true));
    EXPECT_EQ(firstSpeechName(), "Renamed");
    EXPECT_EQ(deliveredChanges(), 1);
    EXPECT_EQ(server.requests().back().header("Accept"), "application/json");
    EXPECT_FALSE(server.requests().back().hasHeader("If-None-Match"));

    QFile stored(ModelCatalogUpdater::remoteFileURL());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), renamingBody("Renamed")) << "byte for byte as received";
    EXPECT_EQ(defaults.string(ModelCatalogUpdater::etagKey), "\"v1\"");

    answerWith({304, "", ""});
    clock.advance(10);
    EXPECT_FALSE(updater.refresh(true));
    EXPECT_EQ(lastIfNoneMatch(), "\"v1\"");
    EXPECT_EQ(deliveredChanges(), 1);
    EXPECT_EQ(defaults.number(ModelCatalogUpdater::lastAttemptKey), 1'750'000'010.0);

    // The same content again: written, but no change and no signal.
    answerWith({200, renamingBody("Renamed").toStdString(), "\"v1\""});
    EXPECT_FALSE(updater.refresh(true));
    EXPECT_EQ(deliveredChanges(), 1);
}

TEST_F(ModelCatalogUpdaterTest, BadBodiesLeaveTheCatalogAsItWas) {
    ModelCatalogUpdater updater(defaults, http, server.baseURL(), clock);
    const ModelCatalogData before = ModelCatalog::current();
    const struct {
        const char* name;
        Answer answer;
        bool etagKept;
    } cases[] = {
        {"over the size limit", {200, renamingBody("Big", 524288).toStdString(), "\"big\""}, false},
        {"not JSON", {200, "<html>", "\"html\""}, true},
        {"almost JSON", {200, renamingBody("Tab\there").toStdString(), "\"tab\""}, true},
        {"schema 2", {200, R"({"schema":2})", "\"two\""}, true},
        {"server error", {500, "", "\"err\""}, false},
    };
    for (const auto& c : cases) {
        defaults.remove(ModelCatalogUpdater::etagKey);
        answerWith(c.answer);
        EXPECT_FALSE(updater.refresh(true)) << c.name;
        EXPECT_EQ(ModelCatalog::current(), before) << c.name;
        EXPECT_FALSE(QFile::exists(ModelCatalogUpdater::remoteFileURL())) << c.name;
        EXPECT_EQ(defaults.contains(ModelCatalogUpdater::etagKey), c.etagKept) << c.name;
    }
    EXPECT_EQ(deliveredChanges(), 0);

    answerWith({200, renamingBody("Just fits", 524287).toStdString(), ""});
    EXPECT_TRUE(updater.refresh(true)) << "one byte under the limit is parsed";
}

TEST_F(ModelCatalogUpdaterTest, FailedWriteKeepsNoETag) {
    ModelCatalogUpdater updater(defaults, http, server.baseURL(), clock);
    ASSERT_TRUE(QDir().mkpath(ModelCatalogUpdater::remoteFileURL())); // a folder where the file should go
    answerWith({200, renamingBody("Unstored").toStdString(), "\"v2\""});
    EXPECT_TRUE(updater.refresh(true)) << "the catalog still changes for this run";
    EXPECT_FALSE(defaults.contains(ModelCatalogUpdater::etagKey));
}

TEST_F(ModelCatalogUpdaterTest, ETagIsSentOnlyWithAStoredFile) {
    ModelCatalogUpdater updater(defaults, http, server.baseURL(), clock);
    answerWith({200, renamingBody("Renamed").toStdString(), "\"v1\""});
    updater.refresh(true);
    ASSERT_TRUE(QFile::remove(ModelCatalogUpdater::remoteFileURL()));
    updater.refresh(true);
    EXPECT_FALSE(server.requests().back().hasHeader("If-None-Match"));
}

// A stored file that is damaged would stay for good if its ETag were sent: the server would answer
// "not modified" to every fetch.
TEST_F(ModelCatalogUpdaterTest, DamagedStoredFileIsSetAsideAndFetchedWhole) {
    const struct {
        const char* name;
        QByteArray stored;
    } cases[] = {
        {"not JSON", "<html>"},
        {"cut short", renamingBody("Renamed").left(30)},
        {"another schema", R"({"schema":2})"},
    };
    for (const auto& c : cases) {
        ModelCatalogUpdater updater(defaults, http, server.baseURL(), clock);
        QDir(folder.file("support")).removeRecursively();
        ASSERT_TRUE(AtomicFile::write(ModelCatalogUpdater::remoteFileURL(), c.stored)) << c.name;
        defaults.setString(ModelCatalogUpdater::etagKey, "\"v1\"");
        answerWith({200, renamingBody(c.name).toStdString(), "\"v1\"", true});

        updater.refresh(true);
        EXPECT_FALSE(server.requests().back().hasHeader("If-None-Match")) << c.name;
        EXPECT_EQ(firstSpeechName(), c.name);
        QFile stored(ModelCatalogUpdater::remoteFileURL());
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(stored.readAll(), renamingBody(c.name)) << c.name << ": repaired";
        const QStringList aside = QDir(folder.file("support")).entryList({"models-remote.json.unreadable-*"});
        EXPECT_EQ(aside.size(), 1) << c.name << ": the damaged file is kept aside";
    }
}

TEST_F(ModelCatalogUpdaterTest, UnforcedRunsFetchOnceADay) {
    ModelCatalogUpdater updater(defaults, http, server.baseURL(), clock);
    answerWith({304, "", ""});
    updater.refresh(true);
    const struct {
        const char* name;
        qint64 advance;
        size_t requests;
    } steps[] = {
        {"an hour later", 3600, 1},
        {"just under a day", 86400 - 3601, 1},
        {"a day after the attempt", 1, 2},
        {"clock set back two days", -2 * 86400, 2},
    };
    for (const auto& step : steps) {
        clock.advance(step.advance);
        updater.refresh(false);
        EXPECT_EQ(server.requests().size(), step.requests) << step.name;
    }
}

TEST_F(ModelCatalogUpdaterTest, WithoutAServerTheUpdaterIdlesAndSaysSoOnce) {
    QStringList lines;
    ModelCatalogUpdater updater(defaults, http, std::nullopt, clock,
                                [&](const QString& line) { lines << line; });
    updater.startPeriodicRefresh();
    EXPECT_FALSE(updater.refresh(true));
    EXPECT_EQ(lines.size(), 1);
    EXPECT_FALSE(defaults.contains(ModelCatalogUpdater::lastAttemptKey));
}

TEST_F(ModelCatalogUpdaterTest, BackgroundLoopFetchesAtStartAndStopsWhenDestroyed) {
    answerWith({200, renamingBody("From the loop").toStdString(), ""});
    {
        ModelCatalogUpdater updater(defaults, http, server.baseURL(), clock);
        updater.startPeriodicRefresh();
        // Waits for the loop's first fetch to land; the loop itself then sleeps for an hour.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (deliveredChanges() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(firstSpeechName(), "From the loop");
    } // joins the sleeping loop at once
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ModelCatalogUpdaterTest, DestroyingStopsAFetchInFlight) {
    test::LoopbackServer stalling;
    stalling.get("/models/v1.json", [&](const httplib::Request&, httplib::Response&) { stalling.stall(); });
    stalling.start();
    std::chrono::steady_clock::time_point destroying;
    {
        ModelCatalogUpdater updater(defaults, http, stalling.baseURL(), clock);
        updater.startPeriodicRefresh();
        while (stalling.requests().empty())
            std::this_thread::yield();
        destroying = std::chrono::steady_clock::now();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - destroying, std::chrono::seconds(15))
        << "the fetch was stopped, not left to the 15 s idle time-out";
    EXPECT_EQ(deliveredChanges(), 0);
}

} // namespace
} // namespace lark
