/*
 * Drives a real Updater from check to relaunch against a loopback server, with a temporary
 * install, stored settings and a clock the test moves. A test publishes a signed feed and package,
 * makes an updater, lets the event loop run until it settles, and then compares its state, log,
 * requests and files on disk. Updaters made within one test share the settings, clock and server,
 * so a second one behaves like a restart or another running copy. Gates and a held exchange stop
 * the work halfway where the order of events matters.
 */
#include "kit/update/Updater.h"

#include "kit/storage/JsonCoding.h"
#include "kit/update/FolderSwap.h"
#include "kit/update/Relaunch.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NoExchangeMount.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"
#include "tests/support/UpdateFixtures.h"
#include "tests/support/UpdatePrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;
using Kind = UpdaterState::Kind;

const QString& identifier = test::updateIdentifier;
const QString& token = test::feedToken;
using test::feedPath;
using test::readFile;
using test::settles;
// Refused updates are checked against these bytes: if the installed program still reads the same,
// the folder wasn't exchanged.
const QByteArray oldProgram = "#!/bin/sh\necho old\n";

// An installed copy of build 5 in a temporary ~/Applications, a loopback update server, a signing key
// made here, and time that moves only when the test says so.
class UpdaterTest : public ::testing::Test {
protected:
    // Handlers run on the server's threads, so they take the mutex before reading what the test
    // serves. The routes are registered before the server starts.
    UpdaterTest() {
        test::makeInstalledCopy(root(), identifier, 5, oldProgram);
        server.get(feedPath, [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex);
            // Waiting releases the mutex, so the test can still publish or open a gate while a
            // request is held. Both gates share one condition variable; each handler checks its
            // own flag again on waking, so opening one gate leaves requests at the other waiting.
            gateOpened.wait(lock, [this] { return gateOpen; });
            response.status = feedStatus;
            response.set_content(feed, "application/json");
        });
        server.get("/package.tar.gz", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex);
            gateOpened.wait(lock, [this] { return packageGateOpen; });
            response.status = packageStatus;
            response.set_content(package, "application/gzip");
        });
        // A relative Location stays on this server, which makes this the redirect that has to
        // work.
        server.get("/moved.tar.gz", [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "/package.tar.gz");
        });
        // The target address is reserved for documentation. The refusal must come from its scheme,
        // with its own message, and not from a failed connection.
        server.get("/to-http.tar.gz", [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "http://192.0.2.1/package.tar.gz");
        });
        // Chunked content declares no total length, and this provider never says it is done. The
        // client can find out that the body is too large just by counting what arrives.
        server.get("/endless.tar.gz", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/gzip", [](size_t, httplib::DataSink& sink) {
                const std::string chunk(65536, 'e');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // About ten bytes a second: data keeps coming, so a timeout for silence wouldn't end this,
        // and the size limit would take far too long. It needs the limit on the total time.
        server.get("/trickle.tar.gz", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/gzip", [](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(100ms);
                return sink.write("t", 1);
            });
        });
        server.start();
    }
    // A test that stops at a failed ASSERT may leave a request waiting at a gate; opening both
    // lets those server threads finish.
    ~UpdaterTest() override { openGate(); }

    QString root() const { return temp.file("Applications/Wordlark"); }
    QString cache() const { return temp.file("cache/Wordlark"); }

    // Builds an updater from working services. The updaters of a test add to the same lines,
    // states, relaunched and quits, so tests with several of them clear these lists or compare
    // with an earlier count.
    std::unique_ptr<Updater> makeUpdater(const std::function<void(Updater::Services&)>& adjust = {}) {
        Updater::Services services{
            .defaults = defaults,
            .http = http,
            .timers = timers,
            .clock = clock,
            .serverURL = server.baseURL(),
            .feedToken = token,
            .publicKeys = {key.publicKey()},
            .running = InstalledCopy::at(root()),
            .identity = {identifier, 5, "1.5 (5)"},
            .cacheFolder = cache(),
            .mediaRoots = {temp.file("media/")},
            .systemVersion = [] { return QStringLiteral("2.36"); },
            .debugLog = [this](const QString& line) { lines << line; },
            .relaunch = [this](const QString& executable) { relaunched << executable; },
            .quit = [this] { ++quits; },
        };
        // Runs after the defaults are filled in and before the updater takes them, so a test
        // replaces one service and keeps the rest.
        if (adjust) adjust(services);
        auto updater = std::make_unique<Updater>(std::move(services));
        // The signal carries no state, so the state is read at each emission. The raw pointer is
        // enough: the connection ends with the updater that sends the signal.
        QObject::connect(updater.get(), &Updater::stateChanged,
                         [this, raw = updater.get()] { states << raw->state(); });
        return updater;
    }

    // Serves `packageBytes` and a feed for it, signed for `signedBuild` (the feed's build by default).
    UpdateRelease publish(const QByteArray& packageBytes, qint64 build = 6,
                          const QString& path = "/package.tar.gz",
                          std::optional<qint64> signedBuild = std::nullopt) {
        // The version follows from the build, 6 giving "1.6", which is where the "1.6 (6)" in the
        // expected log lines comes from.
        UpdateRelease release;
        release.version = "1." + QString::number(build);
        release.build = build;
        release.url = server.baseURL() + path;
        release.sha256 = test::sha256Hex(packageBytes);
        release.date = feedDate;
        release.notes = "Better.";
        // The signature is made over a copy so that its build can differ from the one served:
        // build 6 with signedBuild 7 gives a feed whose signature doesn't match.
        UpdateRelease signedOne = release;
        signedOne.build = signedBuild.value_or(build);
        release.signature = key.signRelease(identifier, signedOne);
        serve(release, packageBytes);
        return release;
    }
    // Serves the release as it stands without signing it. A test can therefore change a field
    // after publish and either sign again, to get past the signature check, or leave the old
    // signature, to fail it.
    void serve(const UpdateRelease& release, const QByteArray& packageBytes) {
        QJsonObject object{
            {"version", release.version}, {"build", release.build},
            {"url", release.url},         {"sha256", release.sha256},
            {"date", release.date},       {"signature", QString::fromLatin1(release.signature.toBase64())}};
        // An absent field is left out of the JSON instead of being written empty, because the
        // signature tells the two apart.
        if (release.notes) object.insert("notes", *release.notes);
        if (release.minimumSystemVersion)
            object.insert("minimumSystemVersion", *release.minimumSystemVersion);
        // The JSON is built before the lock is taken; the lock covers the replacement of both
        // strings, which a handler may be about to read.
        std::lock_guard lock(mutex);
        feed = QJsonDocument(object).toJson().toStdString();
        package = packageBytes.toStdString();
    }

    // The maker's next feed, a minute after the last: feeds of one date must name one build.
    void laterFeed() {
        // 10:00:00Z becomes 10:01:00Z. This changes the date for the next publish, not the feed
        // being served now.
        feedDate = QDateTime::fromString(feedDate, Qt::ISODate).addSecs(60).toString(Qt::ISODate);
    }

    // Runs a check as the user's, so a failure shows in the state. A failed ASSERT here leaves
    // this helper and not the test, so callers go on to check the state themselves.
    void checkNow(Updater& updater) {
        updater.check(true);
        ASSERT_TRUE(settles(updater));
    }
    void openGate() {
        {
            // The flags change under the mutex so that a handler can't test its flag, miss the
            // notification and then sleep on. Notifying after the unlock lets the woken handlers
            // take the mutex at once.
            std::lock_guard lock(mutex);
            gateOpen = true;
            packageGateOpen = true;
        }
        gateOpened.notify_all();
    }

    // Lists what an update left in the cache folder or beside the installed one. Hidden entries
    // count, since the updater's folders beside the install start with a dot. A cache folder that
    // doesn't exist gives an empty list.
    QStringList leftovers() const {
        QStringList found = QDir(cache()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : QDir(temp.file("Applications"))
                                       .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (name != "Wordlark") found << name;
        return found;
    }
    // Counts from the start of the test, so later steps compare with an earlier count or expect
    // the running total.
    size_t feedRequests() const { return server.requestsTo(feedPath).size(); }

    // The order of declaration matters: defaults takes its path from temp, and timers takes the
    // address of clock.
    test::TempFolder temp;
    test::TestSigningKey key;
    test::LoopbackServer server;
    HttpClient http;
    Defaults defaults{temp.file("defaults.json")};
    // Noon, two hours after the first feedDate, so a feed published with the default date isn't in
    // the future.
    test::TestClock clock{QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC)};
    // Advancing the timers moves the clock too, so the times of passes and of last checks agree.
    test::FakeTimers timers{&clock};

    // Guards the gates and the served feed and package, which the test writes while the server's
    // threads read them.
    std::mutex mutex;
    std::condition_variable gateOpened;
    bool gateOpen = true;        // the feed answers
    bool packageGateOpen = true; // the package answers
    std::string feed;
    QString feedDate = "2026-12-01T10:00:00Z";
    int feedStatus = 200;
    std::string package;
    int packageStatus = 200;

    QStringList lines, relaunched;
    QList<UpdaterState> states;
    int quits = 0;
};

TEST_F(UpdaterTest, ChecksInstallsAndRelaunchesTheNewCopy) {
    // The new program writes the path it was started by into this file, the one sign the test has
    // that it ran and from where.
    const QString report = temp.file("report");
    test::TarBuilder archive =
        test::packagedCopy(identifier, 6, "#!/bin/sh\nprintf '%s' \"$0\" > '" + report.toUtf8() + "'\n");
    // Packed with the setuid bit, 04755; the installed file is expected to have 0755.
    archive.file("Wordlark/bin/helper", "#!/bin/sh\n", 04755);
    // Published behind the redirect, so the whole path also covers a redirect that is followed.
    const UpdateRelease release = publish(archive.build(), 6, "/moved.tar.gz");

    QProcess running; // stands for this process: the new copy starts once it has ended
    running.start("/bin/sleep", {"1"});
    ASSERT_TRUE(running.waitForStarted());
    // Taken now: once the stand-in has ended, QProcess answers 0 for it.
    const qint64 runningPid = running.processId();
    auto updater = makeUpdater([&](Updater::Services& services) {
        services.relaunch = [&](const QString& executable) {
            relaunched << executable;
            Relaunch::start(executable, runningPid);
        };
    });

    checkNow(*updater);
    ASSERT_EQ(updater->state(), UpdaterState::available(release));
    EXPECT_EQ(updater->availableRelease(), release);
    // Exact equality works because the clock stands still during the check.
    EXPECT_EQ(updater->lastCheck(), clock.now());
    EXPECT_EQ(server.requestsTo(feedPath).at(0).header("User-Agent"), "Wordlark/1.5 (5)");

    updater->install(release);
    // install changes the state before it returns and does the rest from the event loop, so a
    // second request made straight after it already finds an installation running.
    EXPECT_EQ(updater->state().kind, Kind::installing) << "before install returns";
    // Waiting for failure as well ends the test at once with the updater's message, instead of
    // after 20 seconds with none.
    ASSERT_TRUE(
        test::runEventLoopUntil([&] { return quits > 0 || updater->state().kind == Kind::failed; }, 20s));
    ASSERT_EQ(quits, 1) << updater->state().text.toStdString();

    QStringList progress;
    // states also holds those of the check; just the texts shown during the installation are
    // compared, in order.
    for (const UpdaterState& state : states)
        if (state.kind == Kind::installing) progress << state.text;
    EXPECT_EQ(progress, (QStringList{"Downloading 1.6…", "Checking the download…", "Installing 1.6…"}));
    EXPECT_EQ(relaunched, QStringList{root() + "/bin/wordlark"});
    EXPECT_EQ(lines, (QStringList{"updater: Update available: 1.6 (6)", "updater: Installing update 1.6 (6)",
                                  "updater: Installed update 1.6 (6); relaunching"}));
    EXPECT_EQ(InstalledCopy::at(root())->build, 6);
    EXPECT_EQ(test::unixMode(root() + "/bin/helper"), 0755u) << "no setuid bit survives";
    // The replaced build 5 must be gone too: after an exchange the old folder sits where the new
    // one waited.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    EXPECT_EQ(test::unixMode(cache()), 0700u) << "downloads and unpacking happen in a private folder";

    ASSERT_TRUE(test::runEventLoopUntil([&] { return !readFile(report).isEmpty(); }, 15s));
    EXPECT_EQ(QString::fromUtf8(readFile(report)), root() + "/bin/wordlark") << "started from the new folder";
}

// Each case serves one bad feed or package and names the stage that must refuse it. Cases that
// break the feed fail the check; the others have a valid signature and are offered, so the
// installation has to find the fault.
TEST_F(UpdaterTest, HostileFeedsAndPackagesAreRefused) {
    const QByteArray good = test::packagedCopy(identifier, 6).build();
    // Just the beginning of the message, which is why the texts of installation failures are
    // compared with startsWith.
    const QString unpackFailure = "The download couldn't be unpacked safely";
    const struct {
        const char* name;
        std::function<UpdateRelease()> publish; // serves the case, answers the release to install
        std::function<void(Updater::Limits&)> limits;
        bool checkFails; // else the check offers the release and the installation fails
        QString message; // the failure's text, or its beginning
    } cases[] = {
        {"a bad signature",
         [&] {
             // publish serves a valid release first, and serve then replaces it with the altered
             // one. Changing the returned release alone wouldn't change the feed.
             UpdateRelease release = publish(good);
             release.signature = QByteArray(64, 's');
             serve(release, good);
             return release;
         },
         {},
         true,
         "The update feed isn't signed with Wordlark's update key."},
        {"the signature of another build",
         [&] { return publish(good, 6, "/package.tar.gz", 7); },
         {},
         true,
         "The update feed isn't signed with Wordlark's update key."},
        {"notes changed after signing",
         [&] {
             // The signature is still the one over "Better.", so it no longer fits.
             UpdateRelease release = publish(good);
             release.notes = "Also run this: …";
             serve(release, good);
             return release;
         },
         {},
         true,
         "The update feed isn't signed with Wordlark's update key."},
        {"another package address after signing",
         [&] {
             UpdateRelease release = publish(good);
             // The new address leads to the same good package, so nothing but the signature can
             // refuse it.
             release.url = server.baseURL() + "/moved.tar.gz";
             serve(release, good);
             return release;
         },
         {},
         true,
         "The update feed isn't signed with Wordlark's update key."},
        {"a package address over http",
         [&] {
             // Signed again after the change: the signature holds, and the scheme of the address
             // is the reason left for refusing.
             UpdateRelease release = publish(good);
             release.url = "http://192.0.2.1/package.tar.gz";
             release.signature = key.signRelease(identifier, release);
             serve(release, good);
             return release;
         },
         {},
         true,
         "The update feed points somewhere other than an https address."},
        {"a feed answering 204",
         [&] {
             // 204 is a success code in HTTP, but it counts as a feed that couldn't be read.
             feedStatus = 204;
             return publish(good);
         },
         {},
         true,
         "The update feed couldn't be read (HTTP 204)."},
        {"a hash mismatch",
         [&] {
             // The signed hash belongs to other bytes. The feed is valid, so this shows up once
             // the package has been downloaded and hashed.
             UpdateRelease release = publish(good);
             release.sha256 = test::sha256Hex("something else");
             release.signature = key.signRelease(identifier, release);
             serve(release, good);
             return release;
         },
         {},
         false,
         "The download doesn't match the published checksum, so it wasn't installed."},
        {"a body over the limit", [&] { return publish(QByteArray(150000, 'x')); },
         [](Updater::Limits& limits) { limits.maxPackageBytes = 100000; }, false,
         "The download was an unexpected size (more than 100000 bytes)."},
        {"an endless body", [&] { return publish(good, 6, "/endless.tar.gz"); },
         [](Updater::Limits& limits) { limits.maxPackageBytes = 1 << 20; }, false,
         "The download was an unexpected size (more than 1048576 bytes)."},
        {"an endless slow body", [&] { return publish(good, 6, "/trickle.tar.gz"); },
         [](Updater::Limits& limits) { limits.downloadTotalTimeout = 1s; }, false, "Timeout was reached"},
        {"an empty package",
         [&] { return publish(QByteArray()); },
         {},
         false,
         "The download was an unexpected size (0 bytes)."},
        {"a package answering 404",
         [&] {
             // The feed still answers 200, so the check succeeds and the download is what fails.
             packageStatus = 404;
             return publish(good);
         },
         {},
         false,
         "The download failed (HTTP 404)."},
        {"a redirect to http",
         [&] { return publish(good, 6, "/to-http.tar.gz"); },
         {},
         false,
         "A redirect led to an address other than https."},
        {"a ../ entry",
         [&] { return publish(test::packagedCopy(identifier, 6).file("../evil", "x").build()); },
         {},
         false,
         unpackFailure},
        {"an absolute entry",
         [&] { return publish(test::packagedCopy(identifier, 6).file(temp.file("evil"), "x").build()); },
         {},
         false,
         unpackFailure},
        {"a link out of staging",
         [&] {
             // The link lies one folder deep in the package, so four steps up lead well above the
             // folder it is unpacked in.
             return publish(test::packagedCopy(identifier, 6).symlink("Wordlark/out", "../../../..").build());
         },
         {},
         false,
         unpackFailure},
        {"a chain of links climbing out",
         [&] {
             // Each link climbs one folder further by going through the one before: l1 is the
             // folder holding Wordlark, l2 its parent, l3 the parent of that. Read alone, the text
             // of l2 or l3 seems to come back to where it started.
             return publish(test::packagedCopy(identifier, 6)
                                .symlink("Wordlark/l1", "..")
                                .symlink("Wordlark/l2", "l1/..")
                                .symlink("Wordlark/l3", "l2/..")
                                .build());
         },
         {},
         false,
         unpackFailure},
        {"a link reached through a link",
         [&] {
             // d points to its own folder, so "d/.." is Wordlark when read as text but the folder
             // above Wordlark on disk. Counting the steps in the text therefore comes out one
             // folder short of where the link really leads.
             return publish(test::packagedCopy(identifier, 6)
                                .symlink("Wordlark/d", ".")
                                .symlink("Wordlark/esc", "d/../../../../evil")
                                .build());
         },
         {},
         false,
         unpackFailure},
        {"a link to the installed folder's parent",
         [&] { return publish(test::packagedCopy(identifier, 6).symlink("Wordlark/up", "..").build()); },
         {},
         false,
         unpackFailure},
        {"a link to a folder beside the installed one",
         [&] {
             // From Wordlark/share, two steps up is the folder that holds Wordlark. While unpacked
             // that is still inside staging, but once installed the link would reach a neighbour
             // of the installed folder.
             return publish(
                 test::packagedCopy(identifier, 6).symlink("Wordlark/share/docs", "../../victim").build());
         },
         {},
         false,
         unpackFailure},
        {"another version than signed",
         [&] {
             // The feed is signed for 2.0 and passes the check; the package describes itself as
             // another version, which is found after unpacking.
             UpdateRelease release = publish(good);
             release.version = "2.0";
             release.signature = key.signRelease(identifier, release);
             serve(release, good);
             return release;
         },
         {},
         false,
         "The download isn't the version the update feed describes, so it wasn't installed."},
        {"no manifest",
         [&] {
             // Has the program and the build information but no list of files, without which the
             // updater couldn't later tell its own files from others in the folder.
             return publish(
                 test::TarBuilder()
                     .file("Wordlark/bin/wordlark", "#!/bin/sh\n", 0755)
                     .file("Wordlark/share/wordlark/build-info.json", test::buildInfoJson(identifier, 6))
                     .build());
         },
         {},
         false,
         "The download isn't a Wordlark folder with the list of its files, so it wasn't installed."},
        {"an older build inside",
         [&] { return publish(test::packagedCopy(identifier, 4).build()); },
         {},
         false,
         "The download isn't a newer build of Wordlark."},
        {"another build than signed",
         [&] { return publish(test::packagedCopy(identifier, 7).build()); },
         {},
         false,
         "The download isn't a newer build of Wordlark."},
        {"another product",
         [&] { return publish(test::packagedCopy("org.example.Other", 6).build()); },
         {},
         false,
         "The download isn't a newer build of Wordlark."},
        {"no Wordlark folder",
         [&] { return publish(test::TarBuilder().folder("Other").file("Other/x", "x").build()); },
         {},
         false,
         "The download doesn't contain Wordlark."},
    };
    for (const auto& c : cases) {
        // An earlier case may have left 204 or 404 here.
        feedStatus = 200;
        packageStatus = 200;
        lines.clear();
        relaunched.clear();
        // All cases publish build 6 with the same date. The settings remember the newest feed
        // across updaters, so another build with that date would be refused for the wrong reason.
        const UpdateRelease release = c.publish();
        auto updater = makeUpdater([&](Updater::Services& services) {
            if (c.limits) c.limits(services.limits);
        });
        checkNow(*updater);
        if (c.checkFails) {
            EXPECT_EQ(updater->state(), UpdaterState::failed(c.message)) << c.name;
            EXPECT_EQ(updater->lastError(), c.message) << c.name;
            // The last check is stored in the shared settings, so this holds because the cases
            // that fail the check stand before those that pass it. Put a new case of that kind
            // among them, ahead of the first one that passes.
            EXPECT_FALSE(updater->lastCheck().isValid()) << c.name;
            continue;
        }
        // Stops the test if the release isn't offered, since the installation's failure would then
        // say nothing about this case.
        ASSERT_EQ(updater->state().kind, Kind::available)
            << c.name << ": " << updater->state().text.toStdString();
        updater->install(release);
        ASSERT_TRUE(settles(*updater)) << c.name;
        EXPECT_EQ(updater->state().kind, Kind::failed) << c.name;
        EXPECT_TRUE(updater->state().text.startsWith(c.message))
            << c.name << ": " << updater->state().text.toStdString();
        // The log carries the same text the user sees, and it is the last thing logged.
        EXPECT_EQ(lines.last(), "updater: Update failed: " + updater->state().text) << c.name;
        EXPECT_EQ(readFile(root() + "/bin/wordlark"), oldProgram)
            << c.name << ": the installed copy is untouched";
        EXPECT_TRUE(relaunched.isEmpty()) << c.name;
        EXPECT_TRUE(leftovers().isEmpty()) << c.name << ": " << leftovers().join(", ").toStdString();
        // The absolute entry names exactly this file, so its absence shows that nothing was
        // written outside staging.
        EXPECT_FALSE(QFileInfo::exists(temp.file("evil"))) << c.name;
    }
}

TEST_F(UpdaterTest, OnlyANewerBuildForThisSystemIsOffered) {
    const QByteArray good = test::packagedCopy(identifier, 6).build();
    auto updater = makeUpdater();
    // The system is 2.36 in these tests. 2.36.1 is newer because of its extra piece, "2.x.36" is
    // read as 2.36, and "new" has no numbers and so asks for nothing.
    const struct {
        const char* name;
        qint64 build;
        std::optional<QString> minimumSystem;
        Kind expected;
    } cases[] = {
        {"a newer build", 6, std::nullopt, Kind::available},
        {"the same build", 5, std::nullopt, Kind::upToDate},
        {"an older build", 4, std::nullopt, Kind::upToDate},
        {"the system it needs", 6, "2.36", Kind::available},
        {"an older system", 6, "2", Kind::available},
        {"a newer system", 6, "2.37", Kind::upToDate},
        {"a newer patch level", 6, "2.36.1", Kind::upToDate},
        {"pieces that aren't numbers are skipped", 6, "2.x.36", Kind::available},
        {"no numbers at all", 6, "new", Kind::available},
    };
    for (const auto& c : cases) {
        // One updater reads all these feeds and their builds differ, so each needs a later date.
        // Nine cases take the date from 10:00 to 10:09, still before the clock's noon.
        laterFeed();
        UpdateRelease release = publish(good, c.build);
        release.minimumSystemVersion = c.minimumSystem;
        // publish signed the release without a minimum system. The signature covers that field, so
        // it has to be made again.
        release.signature = key.signRelease(identifier, release);
        serve(release, good);
        checkNow(*updater);
        EXPECT_EQ(updater->state().kind, c.expected) << c.name;
    }
}

TEST_F(UpdaterTest, TheSameOfferIsLoggedOnce) {
    const QByteArray good = test::packagedCopy(identifier, 6).build();
    publish(good, 6);
    auto updater = makeUpdater();
    checkNow(*updater);
    checkNow(*updater);
    // Without a later date, build 7 would be refused as another build of a date already read, and
    // no second offer would be logged.
    laterFeed();
    publish(good, 7);
    checkNow(*updater);
    EXPECT_EQ(lines,
              (QStringList{"updater: Update available: 1.6 (6)", "updater: Update available: 1.7 (7)"}));
}

TEST_F(UpdaterTest, AFailedCheckIsQuietUnlessTheUserAsked) {
    publish(test::packagedCopy(identifier, 6).build());
    auto updater = makeUpdater();
    // Succeeds first, so that there is an offer to withdraw and a last check to keep.
    checkNow(*updater);
    const QDateTime checked = updater->lastCheck();
    feedStatus = 500;
    // Moves the clock so that a failed check which wrongly counted as the last one would show up
    // in lastCheck.
    clock.advance(60);
    // False makes this a check the user didn't ask for: the state goes back to idle, while
    // lastError and the log still record the failure.
    updater->check(false);
    ASSERT_TRUE(settles(*updater));
    EXPECT_EQ(updater->state(), UpdaterState::idle()) << "an automatic check withdraws the offer quietly";
    EXPECT_EQ(updater->lastError(), "The update feed couldn't be read (HTTP 500).");
    EXPECT_EQ(updater->lastCheck(), checked);
    checkNow(*updater);
    EXPECT_EQ(updater->state(), UpdaterState::failed("The update feed couldn't be read (HTTP 500)."));
    feedStatus = 200;
    checkNow(*updater);
    EXPECT_EQ(updater->lastError(), "");
    // Both failures are logged, the automatic one too, although it doesn't show in the state.
    EXPECT_EQ(lines.filter("Update check failed: The update feed couldn't be read (HTTP 500).").size(), 2);
}

// A check still running when an installation begins drops its answer: it can't bring the offer back
// during the installation, and a second installation is refused.
TEST_F(UpdaterTest, ACheckCantInterruptAnInstallation) {
    const UpdateRelease release = publish(test::packagedCopy(identifier, 6).build());
    auto updater = makeUpdater();
    checkNow(*updater);
    ASSERT_EQ(updater->state().kind, Kind::available);

    {
        // Both answers are held, so the check and then the download stay under way for as long as
        // the test needs.
        std::lock_guard lock(mutex);
        gateOpen = false;
        packageGateOpen = false;
    }
    bool checkEnded = false;
    updater->check(true, [&] { checkEnded = true; });
    ASSERT_EQ(updater->state().kind, Kind::checking);
    // Installing is allowed while a check runs, since the release comes from the earlier offer.
    // The state moves on from checking although that check hasn't ended.
    updater->install(release);
    EXPECT_EQ(updater->state(), UpdaterState::installing("Downloading 1.6…"));
    updater->install(release);
    // The flag is read without running the event loop, so the callback has to be called before
    // check returns.
    bool returned = false;
    updater->check(true, [&] { returned = true; });
    EXPECT_TRUE(returned) << "a check during an installation returns at once";

    // The check's answer arrives while the package is still on its way: it is dropped.
    {
        // Opens the feed's gate alone. The package's handler wakes as well, finds its own flag
        // still false and waits on.
        std::lock_guard lock(mutex);
        gateOpen = true;
    }
    gateOpened.notify_all();
    // The check's callback runs even though its answer is dropped, so a caller waiting for the end
    // isn't left hanging.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return checkEnded; }, 20s));
    EXPECT_EQ(updater->state(), UpdaterState::installing("Downloading 1.6…"));

    // From here to the end just installing states may follow; an available or idle one would mean
    // that the late answer got through.
    const qsizetype statesBefore = states.size();
    openGate();
    ASSERT_TRUE(
        test::runEventLoopUntil([&] { return quits > 0 || updater->state().kind == Kind::failed; }, 20s));
    EXPECT_EQ(quits, 1) << updater->state().text.toStdString();
    for (qsizetype i = statesBefore; i < states.size(); ++i)
        EXPECT_EQ(states[i].kind, Kind::installing) << "state " << i;
    EXPECT_EQ(lines.filter("Installing update").size(), 1) << "the second request was refused";
    // The first check and the held one; the check made during the installation sent no request.
    EXPECT_EQ(feedRequests(), 2u);
}

TEST_F(UpdaterTest, TheScheduleChecksDailyFromHourlyPasses) {
    publish(test::packagedCopy(identifier, 6).build());
    auto updater = makeUpdater();
    // Started twice on purpose: the second call must not add a second timer.
    updater->startAutomaticChecks();
    updater->startAutomaticChecks();
    EXPECT_EQ(timers.waiting(), std::vector<double>{30}) << "one loop per process";

    // A tenth of a second short of the first pass, then the rest, to pin the delay to 30 seconds.
    timers.advance(29.9);
    EXPECT_EQ(feedRequests(), 0u);
    timers.advance(0.1);
    ASSERT_TRUE(settles(*updater));
    EXPECT_EQ(feedRequests(), 1u) << "the first check 30 s after launch";
    EXPECT_EQ(updater->state().kind, Kind::available);
    const QDateTime checked = updater->lastCheck();
    EXPECT_EQ(timers.waiting(), std::vector<double>{3600});

    // The first check ran at the first pass, so these passes come 1 to 23 hours after it. The next
    // comes after exactly 86400 seconds, and a check is due at a full day, not just beyond it.
    for (int hour = 1; hour < 24; ++hour)
        timers.advance(3600);
    EXPECT_EQ(feedRequests(), 1u) << "hourly passes until a day has gone by";
    timers.advance(3600);
    ASSERT_TRUE(settles(*updater));
    EXPECT_EQ(feedRequests(), 2u);
    EXPECT_EQ(checked.secsTo(updater->lastCheck()), 86400);

    updater->setAutomatic(false);
    EXPECT_EQ(defaults.boolean(Updater::automaticKey), false);
    // The hourly passes go on while checks are off and simply do nothing. That is why switching
    // them on again needs no new start: the next pass finds a last check two days old.
    for (int hour = 0; hour < 48; ++hour)
        timers.advance(3600);
    EXPECT_EQ(feedRequests(), 2u) << "off: no checks";
    updater->setAutomatic(true);
    timers.advance(3600);
    ASSERT_TRUE(settles(*updater));
    EXPECT_EQ(feedRequests(), 3u) << "on again with an old last check: within the hour";
}

TEST_F(UpdaterTest, ALastCheckInTheFutureCountsAsDue) {
    publish(test::packagedCopy(identifier, 6).build());
    const struct {
        const char* name;
        // Seconds from now when the updater starts; the first pass comes 30 seconds later. -86369
        // is then 86399 seconds ago, one short of a day, and -86370 is exactly a day ago and due.
        // A time ahead of the clock counts as due, or a clock once set wrong could stop the checks
        // for as long as it was ahead.
        qint64 lastCheckFromNow;
        size_t requestsAtFirstPass;
    } cases[] = {
        {"an hour ago", -3600, 0},
        {"a second less than a day ago at the first pass", -86400 + 30 + 1, 0},
        {"a day ago at the first pass", -86400 + 30, 1},
        {"ten days ahead", 10 * 86400, 1},
        {"a minute ahead", 60, 1},
    };
    size_t requests = 0;
    for (const auto& c : cases) {
        // Stored before the updater is made, because the last check is read at construction.
        defaults.setNumber(Updater::lastCheckKey,
                           JsonCoding::encodeDate(clock.now().addSecs(c.lastCheckFromNow)).toDouble());
        auto updater = makeUpdater();
        updater->startAutomaticChecks();
        timers.advance(30);
        ASSERT_TRUE(settles(*updater));
        // Requests add up over the cases, so each is measured against the count before it.
        EXPECT_EQ(feedRequests() - requests, c.requestsAtFirstPass) << c.name;
        requests = feedRequests();
    }
}

TEST_F(UpdaterTest, SettingsAreReadOnceAndWrittenOnChange) {
    // Text where a boolean and a number belong: both are taken as unset, which leaves automatic
    // checks on and no last check.
    defaults.setString(Updater::automaticKey, "no");
    defaults.setString(Updater::lastCheckKey, "yesterday");
    auto updater = makeUpdater();
    EXPECT_TRUE(updater->automatic()) << "a value of the wrong type counts as unset";
    EXPECT_FALSE(updater->lastCheck().isValid());

    publish(test::packagedCopy(identifier, 6).build());
    checkNow(*updater);
    updater->setAutomatic(false);
    // A second updater over the same settings stands for the next launch and must find what the
    // first one wrote.
    auto again = makeUpdater();
    EXPECT_FALSE(again->automatic());
    EXPECT_EQ(again->lastCheck(), clock.now());
}

TEST_F(UpdaterTest, TheFeedAddress) {
    const QString builtIn = server.baseURL() + "/u/" + token + "/lark/appcast.json";
    const struct {
        const char* name;
        std::optional<QString> setting;
        std::optional<QString> expected;
    } cases[] = {
        {"no setting", std::nullopt, builtIn},
        {"an https setting", "https://updates.example.com/feed.json",
         "https://updates.example.com/feed.json"},
        {"an upper-case scheme", "HTTPS://updates.example.com/feed.json", builtIn},
        {"plain http", "http://updates.example.com/feed.json", builtIn},
        {"not an address", "feed please", builtIn},
        {"no host", "https:///feed.json", builtIn},
    };
    // One updater serves all cases, so the address is read from the settings at each call, unlike
    // the automatic setting and the last check. A setting that isn't an https address with a host
    // falls back to the built-in one; the scheme has to be in lower case.
    auto updater = makeUpdater();
    for (const auto& c : cases) {
        if (c.setting)
            defaults.setString(Updater::feedURLKey, *c.setting);
        else
            defaults.remove(Updater::feedURLKey);
        EXPECT_EQ(updater->feedURL(), c.expected) << c.name;
    }

    // The last case left its unusable setting behind; it is removed so that the updater without a
    // server starts with no address at all.
    defaults.remove(Updater::feedURLKey);
    auto serverless = makeUpdater([](Updater::Services& services) { services.serverURL.reset(); });
    EXPECT_EQ(serverless->feedURL(), std::nullopt);
    EXPECT_EQ(serverless->unavailableReason(),
              "This build of Wordlark has no update server, so it doesn't check for updates.");
    defaults.setString(Updater::feedURLKey, "https://updates.example.com/feed.json");
    EXPECT_EQ(serverless->unavailableReason(), "") << "the setting alone is enough";
}

TEST_F(UpdaterTest, SomeCopiesNeverCheck) {
    publish(test::packagedCopy(identifier, 6).build());
    const struct {
        const char* name;
        std::function<void(Updater::Services&)> adjust;
        QString reason;
    } cases[] = {
        {"no update key", [](Updater::Services& s) { s.publicKeys.clear(); },
         "This build of Wordlark has no update key, so it can't verify updates."},
        {"a system package",
         [](Updater::Services& s) {
             // Filled in by hand because a test can't install a copy there.
             s.running = InstalledCopy{"/usr", identifier, 5};
         },
         "Updates for this copy of Wordlark come from its package manager."},
        {"no update server", [](Updater::Services& s) { s.serverURL.reset(); },
         "This build of Wordlark has no update server, so it doesn't check for updates."},
    };
    for (const auto& c : cases) {
        lines.clear();
        auto updater = makeUpdater(c.adjust);
        EXPECT_EQ(updater->unavailableReason(), c.reason) << c.name;
        updater->startAutomaticChecks();
        EXPECT_EQ(lines, QStringList{"updater: " + c.reason}) << c.name << ": said once, in the log";
        updater->check(true);
        // Past the first pass, so neither the user's check nor the schedule's gets as far as a
        // request.
        timers.advance(30);
        EXPECT_EQ(updater->state(), UpdaterState::idle()) << c.name;
    }
    EXPECT_EQ(feedRequests(), 0u);
}

TEST_F(UpdaterTest, InstallationIsRefusedWhereItCantWork) {
    const UpdateRelease release = publish(test::packagedCopy(identifier, 6).build());
    // This copy is complete and valid, and lies under the folder given as mediaRoots, so its place
    // is the reason for the refusal.
    test::makeInstalledCopy(temp.file("media/stick/Wordlark"), identifier, 5);
    const struct {
        const char* name;
        std::function<void(Updater::Services&)> adjust;
        QString message;
    } cases[] = {
        {"removable media",
         [&](Updater::Services& s) { s.running = InstalledCopy::at(temp.file("media/stick/Wordlark")); },
         "Wordlark is running from removable or read-only media, so it can't update itself. Move it to "
         "~/Applications first."},
        {"a build tree", [](Updater::Services& s) { s.running.reset(); },
         "Wordlark isn't running from an installed copy, so it can't update itself."},
        {"no update key", [](Updater::Services& s) { s.publicKeys.clear(); },
         "This build of Wordlark has no update key, so it can't verify updates."},
    };
    for (const auto& c : cases) {
        auto updater = makeUpdater(c.adjust);
        updater->install(release);
        // Read straight after install, without running the event loop: these refusals come before
        // any work starts.
        EXPECT_EQ(updater->state(), UpdaterState::failed(c.message)) << c.name;
    }
    UpdateRelease forged = release;
    // The signature was made for build 6. install verifies the release it is handed instead of
    // relying on an earlier check.
    forged.build = 9;
    auto updater = makeUpdater();
    updater->install(forged);
    EXPECT_EQ(
        updater->state(),
        UpdaterState::failed("The download isn't signed with Wordlark's update key, so it wasn't installed."))
        << "a release the feed didn't sign is never downloaded";
    EXPECT_TRUE(server.requestsTo("/package.tar.gz").empty());
}

// A signed feed can be replayed; one older than the newest this computer has read is refused, so an
// old "nothing newer" can't hide a release. Freshness is the date and, for feeds of one date, the
// build. A feed from the future is refused and never remembered: it would refuse every real release.
TEST_F(UpdaterTest, OnlyTheNewestFeedIsBelieved) {
    // Read the steps in order, with the clock at noon on 1 December. 11:00+01:00 is 10:00Z, the
    // date of the newest feed, so the build decides; 10:59:59+01:00 is a second older. A feed may
    // be up to a day ahead, so 2 December 10:00Z is accepted and 12:00:01Z is not. The third step
    // offers nothing and still becomes the newest.
    const QByteArray good = test::packagedCopy(identifier, 6).build();
    const QString stale = "The update feed is older than one this computer has already read.";
    const QString replayed =
        "The update feed has the date of one this computer has already read, but another build.";
    const QString future = "The update feed is dated in the future, so it wasn't trusted.";
    const struct {
        const char* name;
        QString date;
        qint64 build;
        UpdaterState::Kind expected;
        QString failure{};
    } steps[] = {
        {"the first feed", "2026-12-01T10:00:00Z", 6, Kind::available},
        {"the same feed again", "2026-12-01T10:00:00Z", 6, Kind::available},
        {"a newer feed", "2026-12-02T10:00:00Z", 5, Kind::upToDate},
        {"the older feed replayed", "2026-12-01T10:00:00Z", 6, Kind::failed, stale},
        {"a lower build of the same date, by its offset", "2026-12-02T11:00:00+01:00", 4, Kind::failed,
         replayed},
        {"a higher build of the same date", "2026-12-02T10:00:00Z", 6, Kind::failed, replayed},
        {"a second older still", "2026-12-02T10:59:59+01:00", 4, Kind::failed, stale},
        {"a feed dated 2099", "2099-01-01T00:00:00Z", 7, Kind::failed, future},
        {"a day and a second ahead of the clock", "2026-12-02T12:00:01Z", 7, Kind::failed, future},
        {"the newest feed again", "2026-12-02T10:00:00Z", 5, Kind::upToDate},
        {"a real later feed", "2026-12-02T11:00:00Z", 6, Kind::available},
    };
    for (const auto& step : steps) {
        feedDate = step.date;
        publish(good, step.build);
        auto updater = makeUpdater(); // the newest date outlives the process
        checkNow(*updater);
        EXPECT_EQ(updater->state().kind, step.expected) << step.name;
        EXPECT_EQ(updater->lastError(), step.failure) << step.name;
    }
    // The date and build of the last accepted feed. Refused feeds left no trace, or the two final
    // steps would have failed.
    EXPECT_EQ(JsonCoding::decodeDate(QJsonValue(*defaults.number(Updater::newestFeedKey))),
              QDateTime(QDate(2026, 12, 2), QTime(11, 0), Qt::UTC));
    EXPECT_EQ(defaults.number(Updater::newestFeedBuildKey), 6);
}

// A date from the future that an earlier build stored would refuse every release: it is forgotten.
TEST_F(UpdaterTest, AStoredDateFromTheFutureIsForgotten) {
    // Stored before the updater is made, as an earlier launch would have left it.
    defaults.setNumber(Updater::newestFeedKey,
                       JsonCoding::encodeDate(QDateTime(QDate(2099, 1, 1), QTime(0, 0), Qt::UTC)).toDouble());
    publish(test::packagedCopy(identifier, 6).build());
    auto updater = makeUpdater();
    checkNow(*updater);
    EXPECT_EQ(updater->state().kind, Kind::available) << updater->lastError().toStdString();
}

// Two copies of Wordlark update the same install: the one that read an older feed must not put its
// older build over the newer one the other has just installed.
TEST_F(UpdaterTest, AnOlderBuildIsNeverExchangedForANewerOneInstalledMeanwhile) {
    // Its own idea of the running build stays 5, so build 6 looks newer to it. The refusal has to
    // come from reading the build on disk again.
    auto slower = makeUpdater(); // started while build 5 was installed
    const QByteArray olderPackage = test::packagedCopy(identifier, 6).build();
    const UpdateRelease older = publish(olderPackage);
    feedDate = "2026-12-01T11:00:00Z";
    const UpdateRelease newer = publish(test::packagedCopy(identifier, 7, "#!/bin/sh\necho 7\n").build(), 7);
    auto faster = makeUpdater();
    faster->install(newer);
    ASSERT_TRUE(
        test::runEventLoopUntil([&] { return quits > 0 || faster->state().kind == Kind::failed; }, 20s));
    ASSERT_EQ(readFile(root() + "/bin/wordlark"), "#!/bin/sh\necho 7\n")
        << faster->state().text.toStdString();

    // Publishing build 7 replaced the package, so the older one is served again; otherwise the
    // checksum would refuse it first.
    serve(older, olderPackage);
    slower->install(older);
    ASSERT_TRUE(settles(*slower));
    EXPECT_EQ(slower->state(), UpdaterState::failed("The download isn't a newer build of Wordlark."));
    EXPECT_EQ(readFile(root() + "/bin/wordlark"), "#!/bin/sh\necho 7\n");
    EXPECT_EQ(InstalledCopy::at(root())->build, 7);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

// Without an exchange in one step there would be a moment with no Wordlark folder: the update is
// refused and the installed copy stays whole and runnable. Here the file system passed the trial at
// the start and refuses the swap itself (the folder was mounted elsewhere since, say).
TEST_F(UpdaterTest, AFileSystemWithoutExchangeKeepsTheInstalledCopy) {
    const UpdateRelease release = publish(test::packagedCopy(identifier, 6).build());
    auto updater = makeUpdater([](Updater::Services& services) {
        // Paths tell the two uses apart: the real swap names the installed folder second, and the
        // trial at the start doesn't. The trial goes through to the real call, and the swap
        // answers like a file system that lacks the exchange, with -1 and EINVAL.
        services.exchange = [](const char* first, const char* second) {
            if (!QString::fromLocal8Bit(second).endsWith("/Wordlark"))
                return FolderSwap::renameExchange(first, second);
            errno = EINVAL;
            return -1;
        };
    });
    // No reason given means the trial passed, so the failure below comes from the swap itself.
    EXPECT_EQ(updater->unavailableReason(), "");
    updater->install(release);
    ASSERT_TRUE(settles(*updater));
    EXPECT_EQ(updater->state(),
              UpdaterState::failed("The file system of " + temp.file("Applications") +
                                   " can't swap Wordlark's folder in one step, so Wordlark doesn't update "
                                   "itself there. Install the new version by hand."));
    EXPECT_EQ(readFile(root() + "/bin/wordlark"), oldProgram);
    EXPECT_TRUE(QFileInfo(root() + "/bin/wordlark").isExecutable());
    // The files in the folder still match its list, so the failed swap neither added nor removed
    // one.
    EXPECT_TRUE(InstalledCopy::at(root())->ownsItsFolder());
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

// A copy on a file system that can't exchange in one step can never take an update: that is said
// once, and nothing is offered or downloaded, by the schedule's checks or the user's.
TEST_F(UpdaterTest, AFileSystemWithoutExchangeIsToldOnceAndDownloadsNothing) {
    const QString mountPoint = temp.file("fuse");
    QDir().mkpath(mountPoint);
    // Declared before the updater, so that it is unmounted after the updater is gone.
    const test::NoExchangeMount mount(mountPoint, temp.file("fuse.img"));
    if (!mount.available()) GTEST_SKIP() << "no fuse2fs, or no right to mount here";
    const QString installed = mountPoint + "/Wordlark";
    test::makeInstalledCopy(installed, identifier, 5, oldProgram);
    const UpdateRelease release = publish(test::packagedCopy(identifier, 6).build());
    const QString reason = "The file system of " + mountPoint +
                           " can't swap Wordlark's folder in one step, so Wordlark doesn't update itself "
                           "there. Install the new version by hand.";

    auto updater = makeUpdater([&](Updater::Services& s) { s.running = InstalledCopy::at(installed); });
    EXPECT_EQ(updater->unavailableReason(), reason);
    updater->startAutomaticChecks();
    updater->check(true);
    // Covers the first pass and two more, in which the schedule would have sent a request if it
    // were running.
    timers.advance(Updater::firstPassDelay + 2 * Updater::passInterval);
    EXPECT_EQ(updater->state(), UpdaterState::idle());
    updater->install(release);
    EXPECT_EQ(updater->state(), UpdaterState::failed(reason));
    // The first line comes from startAutomaticChecks; the refused check and the passes add none.
    // The other two belong to the user's request to install.
    EXPECT_EQ(lines, (QStringList{"updater: " + reason, "updater: Installing update 1.6 (6)",
                                  "updater: Update failed: " + reason}))
        << "said once at the start";
    EXPECT_EQ(feedRequests(), 0u);
    EXPECT_TRUE(server.requestsTo("/package.tar.gz").empty());
    EXPECT_EQ(readFile(installed + "/bin/wordlark"), oldProgram);
    // lost+found belongs to the file system itself, so it is expected beside Wordlark.
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"lost+found", "Wordlark"}))
        << "the trial leaves nothing behind";
}

// Only a folder that holds nothing but Wordlark's own install is ever exchanged: a prefix, or a
// Wordlark folder that other files went into, stays as it is and the updater says why.
TEST_F(UpdaterTest, AFolderHoldingMoreThanWordlarkIsNeverExchanged) {
    const UpdateRelease release = publish(test::packagedCopy(identifier, 6).build());
    test::makeInstalledCopy(temp.file("prefix"), identifier, 5);
    // A folder the install doesn't list, as a prefix shared with other programs would have. It
    // must still be there at the end.
    QDir().mkpath(temp.file("prefix/share/keyrings"));
    test::makeInstalledCopy(temp.file("unlisted/Wordlark"), identifier, 5);
    QFile::remove(temp.file("unlisted/Wordlark/manifest.txt"));
    const QString prefix = "Updates for this copy of Wordlark come from how it was installed: ";
    const struct {
        const char* name;
        QString root;
        QString reason;
    } cases[] = {
        {"a prefix", temp.file("prefix"), prefix + temp.file("prefix") + " isn't a Wordlark folder."},
        {"no manifest", temp.file("unlisted/Wordlark"),
         prefix + temp.file("unlisted/Wordlark") + " has no list of the files Wordlark installed."},
    };
    for (const auto& c : cases) {
        // Each case runs from its own folder, while the package on offer is good, so the folder
        // alone decides.
        auto updater = makeUpdater([&](Updater::Services& s) { s.running = InstalledCopy::at(c.root); });
        EXPECT_EQ(updater->unavailableReason(), c.reason) << c.name;
        updater->install(release);
        EXPECT_EQ(updater->state(), UpdaterState::failed(c.reason)) << c.name;
    }
    EXPECT_TRUE(QFileInfo(temp.file("prefix/share/keyrings")).isDir());
    EXPECT_TRUE(server.requestsTo("/package.tar.gz").empty());

    // Files put into the install after launch are found before the exchange.
    auto updater = makeUpdater();
    EXPECT_EQ(updater->unavailableReason(), "");
    // The temporary QFile creates an empty file and closes it at the end of the statement. It
    // comes after the updater was made, so the answer given at the start no longer holds and the
    // folder has to be examined again.
    QFile(root() + "/share/notes.txt").open(QIODevice::WriteOnly);
    updater->install(release);
    ASSERT_TRUE(settles(*updater));
    EXPECT_EQ(updater->state(),
              UpdaterState::failed(prefix + root() +
                                   " also holds share/notes.txt, which Wordlark didn't install."));
    EXPECT_EQ(readFile(root() + "/bin/wordlark"), oldProgram);
    EXPECT_TRUE(QFileInfo::exists(root() + "/share/notes.txt"));
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

// An exchange held until the test lets it go, the new copy waiting beside the installed one.
struct HeldExchange {
    // Guards waiting and letGo, which the exchange and the test use from different threads.
    // Everything is static, so the exchange works as a plain function without an object.
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline QString waiting; // the new copy, while held
    static inline bool letGo = false;

    static int exchange(const char* first, const char* second) {
        // The trial of the file system at the start is let through.
        if (!QString::fromLocal8Bit(second).endsWith("/Wordlark"))
            return FolderSwap::renameExchange(first, second);
        {
            // This blocks its thread until release is called. The test keeps its event loop
            // running meanwhile, so the exchange has to be called on another thread than the
            // test's.
            std::unique_lock lock(mutex);
            waiting = QString::fromLocal8Bit(first);
            changed.wait(lock, [] { return letGo; });
        }
        return FolderSwap::renameExchange(first, second);
    }
    // Empty until an exchange is waiting, which is how the test knows it has got there.
    static QString held() {
        std::lock_guard lock(mutex);
        return waiting;
    }
    // Needed before each round: a letGo left true would let the next exchange straight through,
    // and an old path in waiting would look like a held one.
    static void reset() {
        std::lock_guard lock(mutex);
        waiting.clear();
        letGo = false;
    }
    static void release() {
        {
            std::lock_guard lock(mutex);
            letGo = true;
        }
        changed.notify_all();
    }
};

// Every file under `root` with its size, in order.
QStringList treeOf(const QString& root) {
    QStringList files;
    // Hidden files are included, so a file the sweep removed would be missed whatever its name.
    // Links to folders aren't followed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files << QDir(root).relativeFilePath(path) + " " + QString::number(QFileInfo(path).size());
    }
    // The iterator promises no order, so the lists are sorted before they are compared. An entry
    // is a path and a size, such as "bin/wordlark 17" for the script of build 6.
    files.sort();
    return files;
}

// Another Wordlark of the same install (the user's second session) that starts while a new copy waits
// beside the installed one leaves that copy alone: the copy swapped in is whole.
TEST_F(UpdaterTest, TheSweepAtStartLeavesAnotherProcesssNewCopyWhole) {
    // Each round installs over the one before, so the builds have to rise. The rounds repeat the
    // same meeting of two updaters with a fresh copy each time.
    for (qint64 build = 6; build < 26; ++build) {
        const QByteArray program = "#!/bin/sh\necho " + QByteArray::number(build) + "\n";
        test::TarBuilder archive = test::packagedCopy(identifier, build, program);
        archive.file("Wordlark/share/wordlark/notes.txt", "Notes of " + QByteArray::number(build) + ".\n");
        const UpdateRelease release = publish(archive.build(), build);
        HeldExchange::reset();
        auto installing =
            makeUpdater([](Updater::Services& services) { services.exchange = &HeldExchange::exchange; });
        installing->install(release);
        // Ends when the new copy is unpacked and the swap is about to happen, or when the
        // installation has failed.
        ASSERT_TRUE(test::runEventLoopUntil(
            [&] { return !HeldExchange::held().isEmpty() || installing->state().kind == Kind::failed; }, 20s))
            << "build " << build;
        ASSERT_FALSE(HeldExchange::held().isEmpty())
            << "build " << build << ": " << installing->state().text.toStdString();
        const QString waiting = HeldExchange::held();
        // Taken while the new copy waits; it is compared after the other updater's sweep and once
        // more after the swap.
        const QStringList before = treeOf(waiting);

        // Its own descriptors on the folders' locks, as another process has.
        lines.clear();
        auto starting = makeUpdater();
        // Starting the checks is what sweeps leftovers, and the waiting copy looks like one by its
        // place. It must be spared because the installing updater still holds it.
        starting->startAutomaticChecks();
        EXPECT_EQ(treeOf(waiting), before) << "build " << build;
        EXPECT_EQ(lines.filter("Removed leftover").size(), 0)
            << "build " << build << ": " << lines.join(", ").toStdString();

        HeldExchange::release();
        // quits adds up over the rounds, so this one waits for a single further quit.
        const int quitsBefore = quits;
        ASSERT_TRUE(test::runEventLoopUntil(
            [&] { return quits > quitsBefore || installing->state().kind == Kind::failed; }, 20s))
            << "build " << build;
        ASSERT_EQ(quits, quitsBefore + 1)
            << "build " << build << ": " << installing->state().text.toStdString();
        const std::optional<InstalledCopy> installed = InstalledCopy::at(root());
        ASSERT_TRUE(installed) << "build " << build;
        EXPECT_EQ(installed->build, build);
        EXPECT_TRUE(installed->ownsItsFolder())
            << "build " << build << ": " << installed->foreignLayout.toStdString();
        // The exchange moves the waiting folder into place as it is, so the installed files must
        // equal those seen while it waited.
        EXPECT_EQ(treeOf(root()), before) << "build " << build;
        EXPECT_EQ(readFile(root() + "/bin/wordlark"), program);
    }
}

TEST_F(UpdaterTest, LeftoversAreSweptAtTheStart) {
    // Two leftovers beside the installed copy, where the names are hidden, and two in the cache
    // folder.
    QDir().mkpath(temp.file("Applications/.Lark-update-1/bin"));
    QDir().mkpath(temp.file("Applications/.Lark-move-2"));
    QDir().mkpath(cache() + "/Lark-update-3");
    QDir().mkpath(temp.file("precious"));
    // This leftover is a link to a folder elsewhere: the sweep must remove the link and not go
    // through it to what it points to.
    QFile::link(temp.file("precious"), cache() + "/Lark-update-link");
    auto updater = makeUpdater();
    updater->startAutomaticChecks();
    // Checked without running the event loop, so the sweep is finished when startAutomaticChecks
    // returns.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(temp.file("precious")));
    // One line for each of the four, the link included.
    EXPECT_EQ(lines.filter("updater: Removed leftover ").size(), 4);
}

} // namespace
} // namespace lark
