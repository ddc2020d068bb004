// The maker's side and the updater together: scripts/release makes the key, the packages and the
// signed feeds; a loopback server serves them; the updater installs them into a temporary prefix.
//
// Building the project twice, once per release, would take minutes, so two things stand in: the
// updater made here with the key's public half stands for a build with that key, and each release is
// a staged Wordlark/ tree whose bin/wordlark is a small script that reports where it runs from and
// its build. scripts/release packages such a tree exactly as it packages the tree it builds and
// installs (its --tree option); that `cmake --install` of this very build makes such a tree is tested
// on its own below.
#include "kit/update/Updater.h"

#include "kit/storage/AppInfo.h"
#include "kit/update/Relaunch.h"
#include "kit/update/UpdateSignature.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"
#include "tests/support/UpdateFixtures.h"
#include "tests/support/UpdatePrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <mutex>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;
using Kind = UpdaterState::Kind;

const QString& identifier = test::updateIdentifier;
const QString& token = test::feedToken;
using test::readFile;
using test::settles;

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// Every file below `folder` with its content, to see that nothing changed.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, readFile(path));
    }
    return files;
}

// The feed's address as the README tells a maker to publish it: its template, with the server's
// address and the feed token put in.
QString readmeFeedAddress(const QString& server, const QString& feedToken) {
    static const QRegularExpression line(QStringLiteral(R"(^ +(<WORDLARK_SERVER_URL>\S*)$)"),
                                         QRegularExpression::MultilineOption);
    const QString readme = QString::fromUtf8(readFile(QStringLiteral(LARK_SOURCE_DIR "/README.md")));
    const QRegularExpressionMatch match = line.match(readme);
    if (!match.hasMatch()) return {};
    return match.captured(1)
        .replace(QStringLiteral("<WORDLARK_SERVER_URL>"), server)
        .replace(QStringLiteral("<WORDLARK_UPDATE_FEED_TOKEN>"), feedToken);
}

// The path of that address on the loopback server.
std::string readmeFeedPath() {
    return readmeFeedAddress({}, token).toStdString();
}

struct Outcome {
    int exitCode = -1;
    QString errors;
};

// Where a process runs: its environment and folder (this process's when not given).
struct Place {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString folder{};
};

Outcome run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
            const Place& place = {}) {
    QProcess process;
    process.setProcessEnvironment(place.environment);
    if (!place.folder.isEmpty()) process.setWorkingDirectory(place.folder);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) return {};
    if (output) *output = process.readAllStandardOutput();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

class UpdateEndToEndTest : public ::testing::Test {
protected:
    UpdateEndToEndTest() {
        server.get(readmeFeedPath(), [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex);
            response.set_content(feed.toStdString(), "application/json");
        });
        server.get(R"(/packages/([^/]+))",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       std::lock_guard lock(mutex);
                       const QString name = QString::fromStdString(request.matches[1]);
                       if (!packages.contains(name)) {
                           response.status = 404;
                           return;
                       }
                       response.set_content(packages.value(name).toStdString(), "application/gzip");
                   });
        server.start();
    }

    // A staged Wordlark/ tree of `build` whose program writes "<its path> <build>" to the report.
    QString stage(qint64 build) {
        const QString tree = temp.file("stage-" + QString::number(build) + "/Wordlark");
        test::makeInstalledCopy(tree, identifier, build,
                                "#!/bin/sh\nprintf '%s %s' \"$0\" " + QByteArray::number(build) + " > '" +
                                    report().toUtf8() + "'\n");
        return tree;
    }
    QString report() const { return temp.file("report"); }
    QString tool() const { return QStringLiteral(LARK_RELEASE_TOOL); }
    QString script() const { return QStringLiteral(LARK_SOURCE_DIR "/scripts/release"); }
    QString out(qint64 build) const { return temp.file("out-" + QString::number(build)); }

    // scripts/release with the tool of this build and the loopback server's package address.
    Outcome release(const QStringList& arguments) {
        return run(script(), arguments + QStringList{"--tool", tool()});
    }
    // Serves the feed and package that a release wrote into `folder`.
    void publish(const QString& folder) {
        std::lock_guard lock(mutex);
        feed = readFile(folder + "/appcast.json");
        for (const QString& name : QDir(folder).entryList({"*.tar.gz"}))
            packages.insert(name, readFile(folder + "/" + name));
    }

    std::unique_ptr<Updater> makeUpdater(const QString& root, const QByteArray& publicKey) {
        return std::make_unique<Updater>(Updater::Services{
            .defaults = defaults,
            .http = http,
            .timers = timers,
            .clock = clock,
            .serverURL = server.baseURL(),
            .feedToken = token,
            .publicKeys = {publicKey},
            .running = InstalledCopy::at(root),
            .identity = {identifier, 41, "1.41 (41)"},
            .cacheFolder = temp.file("cache/Wordlark"),
            .mediaRoots = {temp.file("media/")},
            .systemVersion = [] { return QStringLiteral("2.36"); },
            .debugLog = [this](const QString& line) { lines << line; },
            .relaunch =
                [this](const QString& executable) {
                    relaunched << executable;
                    if (startsRelaunched) Relaunch::start(executable, standIn.processId());
                },
            .quit = [this] { ++quits; },
        });
    }

    test::TempFolder temp;
    test::LoopbackServer server;
    HttpClient http;
    Defaults defaults{temp.file("defaults.json")};
    test::TestClock clock{QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC)};
    test::FakeTimers timers{&clock};
    QProcess standIn; // stands for this process: the new copy starts once it has ended

    std::mutex mutex;
    QByteArray feed;
    QMap<QString, QByteArray> packages;
    QStringList lines, relaunched;
    int quits = 0;
    bool startsRelaunched = true; // false: the relaunch is only recorded
};

TEST_F(UpdateEndToEndTest, ReleasesFromTheScriptUpdateOnlyAWordlarkFolderOfItsOwn) {
    // The maker's key pair, and the two releases.
    const QString key = temp.file("keys/update.pem");
    QDir().mkpath(temp.file("keys"));
    QByteArray publicText;
    ASSERT_EQ(run(tool(), {"key", key}, &publicText).exitCode, 0);
    EXPECT_EQ(test::unixMode(key), 0600u);
    EXPECT_FALSE(readFile(key).contains(publicText.trimmed())) << "the private key file is PEM";
    const QByteArray publicKey = QByteArray::fromBase64(publicText.trimmed());
    ASSERT_EQ(publicKey.size(), 32);
    writeFile(temp.file("notes.txt"), "Faster start.\n");
    const QString base = server.baseURL() + "/packages";
    // A maker who keeps everything private by default still publishes files others can read.
    const mode_t umask = ::umask(077);
    for (qint64 build : {41, 42}) {
        const Outcome made =
            release({"--build", QString::number(build), "--key", key, "--url", base, "--out", out(build),
                     "--notes", temp.file("notes.txt"), "--date",
                     "2026-11-" + QString::number(build - 20) + "T09:00:00Z", "--tree", stage(build)});
        ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    }
    ::umask(umask);
    QStringList made = QDir(out(42)).entryList(QDir::Files | QDir::Hidden);
    made.sort();
    EXPECT_EQ(made, (QStringList{"Wordlark-1.42-42.tar.gz", "appcast.json"}));
    for (const QString& name : made)
        EXPECT_EQ(test::unixMode(out(42) + "/" + name), 0644u) << name.toStdString() << " is published";

    // Release 41 installed, as a user unpacks the package, into a prefix that holds other files.
    const QString prefix = temp.file("prefix");
    writeFile(prefix + "/bin/other-program", "#!/bin/sh\n");
    writeFile(prefix + "/share/keyrings/login.keyring", "secret");
    writeFile(prefix + "/share/Wordlark-history.json", "[]");
    ASSERT_EQ(run("tar", {"-xzf", out(41) + "/Wordlark-1.41-41.tar.gz", "-C", prefix}).exitCode, 0);
    const QString root = prefix + "/Wordlark";
    ASSERT_EQ(readFile(root + "/share/wordlark/build-info.json"), test::buildInfoJson(identifier, 41));
    // The same package spread over a prefix of its own, the way a plain `cmake --install` into
    // ~/.local used to leave it.
    const QString spread = temp.file("spread");
    writeFile(spread + "/share/keyrings/login.keyring", "secret");
    ASSERT_EQ(run("tar", {"-xzf", out(41) + "/Wordlark-1.41-41.tar.gz", "-C", spread, "--strip-components=1"})
                  .exitCode,
              0);
    publish(out(42));
    standIn.start("/bin/sleep", {"1"});
    ASSERT_TRUE(standIn.waitForStarted());

    // Neither a spread install nor a Wordlark folder that other files went into is ever exchanged.
    const QString why = "Updates for this copy of Wordlark come from how it was installed: ";
    const struct {
        const char* name;
        QString root;
        QString reason;
    } refused[] = {
        {"a prefix", spread, why + spread + " isn't a Wordlark folder."},
        {"a foreign file inside", root,
         why + root + " also holds share/wordlark/mine.txt, which Wordlark didn't install."},
    };
    writeFile(root + "/share/wordlark/mine.txt", "mine");
    const QMap<QString, QByteArray> before = snapshot(temp.path());
    for (const auto& c : refused) {
        auto updater = makeUpdater(c.root, publicKey);
        EXPECT_EQ(updater->unavailableReason(), c.reason) << c.name;
        UpdateRelease offered = UpdateRelease::decode(readFile(out(42) + "/appcast.json"));
        updater->install(offered);
        ASSERT_TRUE(settles(*updater)) << c.name;
        EXPECT_EQ(updater->state(), UpdaterState::failed(c.reason)) << c.name;
    }
    EXPECT_EQ(snapshot(temp.path()), before) << "every file untouched";
    EXPECT_TRUE(server.requestsTo("/packages/Wordlark-1.42-42.tar.gz").empty());
    QFile::remove(root + "/share/wordlark/mine.txt");

    // A Wordlark folder of its own updates to 42 and starts again from it; the prefix keeps the rest.
    auto updater = makeUpdater(root, publicKey);
    EXPECT_EQ(updater->unavailableReason(), "");
    EXPECT_EQ(updater->feedURL(), readmeFeedAddress(server.baseURL(), token)) << "the README's feed address";
    updater->check(true);
    ASSERT_TRUE(settles(*updater));
    ASSERT_EQ(updater->state().kind, Kind::available) << updater->state().text.toStdString();
    EXPECT_EQ(server.requestsTo(readmeFeedPath()).size(), 1u);
    EXPECT_EQ(updater->availableRelease()->build, 42);
    EXPECT_EQ(updater->availableRelease()->notes, "Faster start.");
    updater->install(*updater->availableRelease());
    ASSERT_TRUE(
        test::runEventLoopUntil([&] { return quits > 0 || updater->state().kind == Kind::failed; }, 30s));
    ASSERT_EQ(quits, 1) << updater->state().text.toStdString();
    EXPECT_EQ(relaunched, QStringList{root + "/bin/wordlark"});
    const std::optional<InstalledCopy> updated = InstalledCopy::at(root);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->build, 42);
    EXPECT_TRUE(updated->ownsItsFolder()) << updated->foreignLayout.toStdString();
    EXPECT_EQ(readFile(prefix + "/share/keyrings/login.keyring"), "secret");
    EXPECT_EQ(readFile(prefix + "/share/Wordlark-history.json"), "[]");
    EXPECT_EQ(readFile(prefix + "/bin/other-program"), "#!/bin/sh\n");
    QStringList beside = QDir(prefix).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    beside.sort();
    EXPECT_EQ(beside, (QStringList{"Wordlark", "bin", "share"})) << "nothing left beside the install";
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !readFile(report()).isEmpty(); }, 15s));
    EXPECT_EQ(QString::fromUtf8(readFile(report())), root + "/bin/wordlark 42");
}

// The README's example of the feed's address is its template with the token a build takes when the
// maker gives none.
TEST_F(UpdateEndToEndTest, TheReadmesExampleFeedAddressHasTheDefaultToken) {
    static const QRegularExpression defaultToken(R"re(set\(WORDLARK_UPDATE_FEED_TOKEN "([0-9a-f]{24})")re");
    const QRegularExpressionMatch cmake =
        defaultToken.match(QString::fromUtf8(readFile(QStringLiteral(LARK_SOURCE_DIR "/CMakeLists.txt"))));
    ASSERT_TRUE(cmake.hasMatch());
    const QString example =
        readmeFeedAddress(QStringLiteral("https://updates.example.com"), cmake.captured(1));
    ASSERT_FALSE(example.isEmpty()) << "the README shows the feed address's template";
    EXPECT_TRUE(readFile(QStringLiteral(LARK_SOURCE_DIR "/README.md")).contains("`" + example.toUtf8() + "`"))
        << example.toStdString();
}

TEST_F(UpdateEndToEndTest, TheReleaseScriptRefusesWhatIsNoRelease) {
    const QString key = temp.file("update.pem");
    ASSERT_EQ(run(tool(), {"key", key}).exitCode, 0);
    const QString tree = stage(7);
    const QString base = server.baseURL() + "/packages";
    const QString unnumbered = temp.file("unnumbered/Wordlark");
    test::makeInstalledCopy(unnumbered, identifier, 7);
    writeFile(InstalledCopy::buildInfoPath(unnumbered),
              R"({"identifier": "app.wordlark.Wordlark", "version": "1.7"})");
    const QString crowded = temp.file("crowded/Wordlark");
    test::makeInstalledCopy(crowded, identifier, 7);
    writeFile(crowded + "/share/extra", "x");
    writeFile(temp.file("not-a-key.pem"), "-----BEGIN PRIVATE KEY-----\nnope\n-----END PRIVATE KEY-----\n");

    const struct {
        const char* name;
        QStringList arguments;
        QString error;
    } cases[] = {
        {"no build number",
         {"--key", key, "--url", base, "--tree", tree},
         "scripts/release: a release needs its build number: --build N"},
        {"a build number that isn't one",
         {"--build", "7a", "--key", key, "--url", base, "--tree", tree},
         "scripts/release: the build number must be a positive whole number, not \"7a\""},
        {"build zero",
         {"--build", "0", "--key", key, "--url", base, "--tree", tree},
         "scripts/release: the build number must be a positive whole number, not \"0\""},
        {"a tree built without a build number",
         {"--build", "7", "--key", key, "--url", base, "--tree", unnumbered},
         "wordlark_release: " + unnumbered + " was built without a build number (WORDLARK_BUILD_NUMBER)."},
        {"a tree of another build",
         {"--build", "8", "--key", key, "--url", base, "--tree", tree},
         "wordlark_release: " + tree + " is build 7, not 8."},
        {"a tree with files its manifest doesn't list",
         {"--build", "7", "--key", key, "--url", base, "--tree", crowded},
         "wordlark_release: " + crowded + " also holds share/extra, which Wordlark didn't install."},
        {"no key",
         {"--build", "7", "--url", base, "--tree", tree},
         "scripts/release: a release needs the update key: --key KEYFILE"},
        {"a file that is no key",
         {"--build", "7", "--key", temp.file("not-a-key.pem"), "--url", base, "--tree", tree},
         "scripts/release: the key file " + temp.file("not-a-key.pem") +
             " holds no update key (an Ed25519 private key in PEM); make one with: wordlark_release key "
             "KEYFILE"},
        {"a notes file that can't be read",
         {"--build", "7", "--key", key, "--url", base, "--tree", tree, "--notes", temp.file("no-notes.txt")},
         "scripts/release: the notes file " + temp.file("no-notes.txt") + " can't be read"},
        {"a package address over http",
         {"--build", "7", "--key", key, "--url", "http://example.com", "--tree", tree},
         "scripts/release: the address http://example.com isn't an https address of a server and a folder "
         "(https://updates.example.com/lark)"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = release(c.arguments + QStringList{"--out", temp.file("out")});
        EXPECT_NE(outcome.exitCode, 0) << c.name;
        EXPECT_TRUE(outcome.errors.startsWith(c.error + "\n"))
            << c.name << ": " << outcome.errors.toStdString();
        EXPECT_TRUE(QDir(temp.file("out")).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << c.name << ": no package and no feed";
    }
    EXPECT_NE(run(tool(), {"key", key}).exitCode, 0) << "a key is never overwritten";
}

// The environment of an install or a start that keeps the launcher entry and everything else inside
// the test's folder: `data` is the user's data folder, `systemData` the system's.
QProcessEnvironment sandboxed(const QString& data, const QString& systemData) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", data);
    environment.insert("XDG_DATA_DIRS", systemData);
    return environment;
}

// `cmake --install` of this build, into a prefix that holds other files, makes one Wordlark folder
// whose manifest lists all it holds: a copy the updater may replace, beside files it never touches.
TEST_F(UpdateEndToEndTest, TheInstallIsOneWordlarkFolderWithItsManifest) {
    const QString prefix = temp.file("prefix");
    writeFile(prefix + "/bin/other-program", "#!/bin/sh\n");
    writeFile(prefix + "/share/wordlark/old.json", "{}");
    const Outcome installed = run("cmake", {"--install", LARK_BUILD_DIR, "--prefix", prefix}, nullptr,
                                  {sandboxed(temp.file("data"), temp.file("usr/share"))});
    ASSERT_EQ(installed.exitCode, 0) << installed.errors.toStdString();
    const std::optional<InstalledCopy> copy = InstalledCopy::at(prefix + "/Wordlark");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->ownsItsFolder()) << copy->foreignLayout.toStdString();
    EXPECT_EQ(copy->identifier, identifier);
    EXPECT_GT(copy->build, 0);
    const QList<QByteArray> listed = readFile(prefix + "/Wordlark/manifest.txt").split('\n');
    EXPECT_TRUE(listed.contains("bin/wordlark"));
    EXPECT_TRUE(listed.contains("share/wordlark/build-info.json"));
    EXPECT_TRUE(listed.contains("share/wordlark/LarkKit_LarkKit.bundle/models.json"));
    EXPECT_EQ(readFile(prefix + "/share/wordlark/old.json"), "{}");
    EXPECT_EQ(readFile(prefix + "/bin/other-program"), "#!/bin/sh\n");
}

// The install puts Wordlark in the desktop's launcher where the launcher looks: the user's data folder
// for a prefix of the user's own, the prefix's share/ for a system prefix. The entry and icon stay
// beside the Wordlark folder and out of its manifest (updates never touch them), and the entry starts
// the program by its absolute path, quoted as the desktop entry format asks.
TEST_F(UpdateEndToEndTest, TheInstallPutsWordlarkWhereTheLauncherLooks) {
    const QString data = temp.file("data");
    const QString system = temp.file("system");
    const QString quirky = temp.file("pre fix $HOME 100%");
    const struct {
        const char* name;
        QString prefix;    // as given to cmake --install
        QString folder;    // where cmake --install runs
        QString installed; // the prefix it means
        QString entryData; // the data folder that gets the entry
        QString exec;      // the entry's Exec line
    } cases[] = {
        {"a prefix of the user's", quirky, "", quirky, data,
         "Exec=\"" + temp.file("pre fix \\\\$HOME 100%%") + "/Wordlark/bin/wordlark\""},
        {"a relative prefix", "relative", temp.path(), temp.file("relative"), data,
         "Exec=\"" + temp.file("relative") + "/Wordlark/bin/wordlark\""},
        {"a system prefix", system, "", system, system + "/share",
         "Exec=\"" + system + "/Wordlark/bin/wordlark\""},
    };
    for (const auto& c : cases) {
        QDir(data).removeRecursively();
        const Outcome installed =
            run("cmake", {"--install", LARK_BUILD_DIR, "--prefix", c.prefix}, nullptr,
                {sandboxed(data, temp.file("elsewhere") + ":" + system + "/share"), c.folder});
        ASSERT_EQ(installed.exitCode, 0) << c.name << ": " << installed.errors.toStdString();
        const QList<QByteArray> entry = readFile(c.entryData + "/applications/wordlark.desktop").split('\n');
        EXPECT_EQ(entry.first(), "[Desktop Entry]") << c.name;
        for (const QByteArray& line :
             {QByteArray("Type=Application"), QByteArray("Name=Wordlark"), QByteArray("Icon=wordlark"),
              QByteArray("StartupWMClass=Wordlark"), c.exec.toUtf8()})
            EXPECT_TRUE(entry.contains(line)) << c.name << ": want " << line.toStdString();
        EXPECT_TRUE(readFile(c.entryData + "/icons/hicolor/scalable/apps/wordlark.svg").startsWith("<svg"))
            << c.name;
        if (c.entryData == data) {
            EXPECT_FALSE(QFileInfo::exists(c.installed + "/share")) << c.name;
        }
        const QList<QByteArray> listed = readFile(c.installed + "/Wordlark/manifest.txt").split('\n');
        EXPECT_TRUE(listed.contains("bin/wordlark")) << c.name << ": the manifest lists the install";
        for (const QByteArray& path : listed)
            EXPECT_FALSE(path.contains("applications") || path.contains("icons"))
                << c.name << ": " << path.toStdString();
        const std::optional<InstalledCopy> copy = InstalledCopy::at(c.installed + "/Wordlark");
        ASSERT_TRUE(copy) << c.name;
        EXPECT_TRUE(copy->ownsItsFolder()) << c.name << ": " << copy->foreignLayout.toStdString();
    }
}

// This build's number, as its build information holds it (a development build counts the commits).
std::optional<qint64> thisBuildNumber() {
    const AppInfo::BuildInfo info =
        AppInfo::decodeBuildInfo(readFile(LARK_BUILD_DIR "/resources/build-info.json"));
    bool ok = false;
    const qint64 build = info.value("build").toLongLong(&ok);
    return ok ? std::optional<qint64>(build) : std::nullopt;
}

// scripts/release's own way from a build to a release, as it takes it after building: it installs the
// build's Wordlark folder (never the maker's launcher entry) into a stage of its own, checks it, and
// packs it with its signed feed. Unpacked, the package is one Wordlark folder whose manifest lists all
// it holds; its program starts from there and puts itself into the launcher; and an older copy updates
// to it.
TEST_F(UpdateEndToEndTest, TheReleaseScriptPackagesTheInstallOfABuild) {
    const std::optional<qint64> build = thisBuildNumber();
    if (!build) GTEST_SKIP() << "this build has no build number (no git history to count)";
    const QString key = temp.file("keys/update.pem");
    QByteArray publicText;
    ASSERT_EQ(run(tool(), {"key", key}, &publicText).exitCode, 0);
    const QByteArray publicKey = QByteArray::fromBase64(publicText.trimmed());
    writeFile(temp.file("notes.txt"), "Faster start.\n");
    const QString makerData = temp.file("maker-data");
    const QString base = server.baseURL() + "/packages";
    QProcessEnvironment maker = sandboxed(makerData, temp.file("maker-system"));
    const Outcome made = run(script(),
                             {"--build", QString::number(*build), "--key", key, "--url", base, "--out",
                              out(*build), "--notes", temp.file("notes.txt"), "--date",
                              "2026-11-30T09:00:00Z", "--built", LARK_BUILD_DIR, "--tool", tool()},
                             nullptr, {maker});
    ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(makerData)) << "the maker's own launcher is left alone";
    const QString version = AppInfo::shortVersion(
        AppInfo::decodeBuildInfo(readFile(LARK_BUILD_DIR "/resources/build-info.json")));
    const QString packageName = "Wordlark-" + version + "-" + QString::number(*build) + ".tar.gz";
    QStringList written = QDir(out(*build)).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    ASSERT_EQ(written, (QStringList{packageName, "appcast.json"}));

    // The feed is signed for this package.
    const UpdateRelease feed = UpdateRelease::decode(readFile(out(*build) + "/appcast.json"));
    EXPECT_EQ(feed.build, *build);
    EXPECT_EQ(feed.url, base + "/" + packageName);
    EXPECT_EQ(feed.sha256, Updater::sha256Hex(out(*build) + "/" + packageName));
    EXPECT_EQ(feed.notes, "Faster start.");
    EXPECT_TRUE(UpdateSignature::verify(feed, identifier, {publicKey}));

    // Unpacked: the Wordlark folder alone, holding exactly what its manifest lists.
    const QString prefix = temp.file("unpacked");
    QDir().mkpath(prefix);
    ASSERT_EQ(run("tar", {"-xzf", out(*build) + "/" + packageName, "-C", prefix}).exitCode, 0);
    EXPECT_EQ(QDir(prefix).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Wordlark"});
    const QString root = prefix + "/Wordlark";
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.removeAll("manifest.txt");
    files.sort();
    QStringList listed = QString::fromUtf8(readFile(root + "/manifest.txt")).split('\n', Qt::SkipEmptyParts);
    listed.sort();
    EXPECT_EQ(listed, files);
    EXPECT_TRUE(listed.contains("share/wordlark/wordlark.svg"));
    const std::optional<InstalledCopy> unpacked = InstalledCopy::at(root);
    ASSERT_TRUE(unpacked);
    EXPECT_TRUE(unpacked->ownsItsFolder()) << unpacked->foreignLayout.toStdString();
    EXPECT_EQ(unpacked->build, *build);

    // Started from there, the program puts itself into the user's launcher.
    const QString userData = temp.file("user-data");
    QProcessEnvironment user = sandboxed(userData, temp.file("user-system"));
    user.insert("HOME", temp.file("user-home"));
    user.insert("XDG_CONFIG_HOME", temp.file("user-config"));
    user.insert("XDG_CACHE_HOME", temp.file("user-cache"));
    user.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess program;
    program.setProcessEnvironment(user);
    program.start(root + "/bin/wordlark", {});
    ASSERT_TRUE(program.waitForStarted());
    const QString entry = userData + "/applications/wordlark.desktop";
    const bool entered = test::runEventLoopUntil([&] { return QFileInfo::exists(entry); }, 60s);
    program.terminate();
    if (!program.waitForFinished(15000)) program.kill();
    ASSERT_TRUE(entered) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(readFile(entry).split('\n').contains("Exec=\"" + root.toUtf8() + "/bin/wordlark\""));
    EXPECT_EQ(readFile(userData + "/icons/hicolor/scalable/apps/wordlark.svg"),
              readFile(root + "/share/wordlark/wordlark.svg"));

    // An older copy updates to the package.
    const QString older = temp.file("older/Wordlark");
    test::makeInstalledCopy(older, identifier, *build - 1);
    publish(out(*build));
    startsRelaunched = false;
    auto updater = makeUpdater(older, publicKey);
    updater->check(true);
    ASSERT_TRUE(settles(*updater));
    ASSERT_EQ(updater->state().kind, Kind::available) << updater->state().text.toStdString();
    updater->install(*updater->availableRelease());
    ASSERT_TRUE(
        test::runEventLoopUntil([&] { return quits > 0 || updater->state().kind == Kind::failed; }, 60s));
    ASSERT_EQ(quits, 1) << updater->state().text.toStdString();
    EXPECT_EQ(relaunched, QStringList{older + "/bin/wordlark"});
    const std::optional<InstalledCopy> updated = InstalledCopy::at(older);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->build, *build);
    EXPECT_TRUE(updated->ownsItsFolder()) << updated->foreignLayout.toStdString();
    EXPECT_EQ(readFile(older + "/bin/wordlark"), readFile(root + "/bin/wordlark"));
}

// Every mistake a maker can make on the command line is refused before anything is installed,
// configured or built (a first build takes half an hour), in a sentence: here nothing is built at all,
// and the stand-ins for the build's tools note any call.
TEST_F(UpdateEndToEndTest, TheReleaseScriptRefusesMistakesBeforeAnyBuild) {
    const QString key = temp.file("update.pem");
    ASSERT_EQ(run(tool(), {"key", key}).exitCode, 0);
    writeFile(temp.file("not-a-key.pem"), "-----BEGIN PRIVATE KEY-----\nnope\n-----END PRIVATE KEY-----\n");
    writeFile(temp.file("notes.txt"), "Notes.\n");
    QByteArray publicText;
    ASSERT_EQ(run(tool(), {"public-key", key}, &publicText).exitCode, 0);
    writeFile(temp.file("public.pem"),
              "-----BEGIN PUBLIC KEY-----\n" + publicText + "-----END PUBLIC KEY-----\n");
    const QString calls = temp.file("calls");
    for (const char* program : {"cmake", "ninja", "dpkg-query", "apt-get", "sudo", "tar"})
        writeFile(temp.file("bin/") + program,
                  "#!/bin/sh\necho \"$0 $*\" >> '" + calls.toUtf8() + "'\nexit 1\n");
    for (const QString& name : QDir(temp.file("bin")).entryList(QDir::Files))
        QFile::setPermissions(temp.file("bin/") + name,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Place place;
    place.environment.insert("PATH", temp.file("bin") + ":" + place.environment.value("PATH"));

    const QString hourAhead = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
    const QStringList good{"--build", "7",
                           "--key",   key,
                           "--url",   "https://updates.example.com/lark",
                           "--notes", temp.file("notes.txt")};
    // The good arguments with one changed.
    const auto with = [&](const QString& option, const QString& value) {
        QStringList arguments = good;
        const qsizetype at = arguments.indexOf(option);
        if (at < 0)
            arguments << option << value;
        else
            arguments[at + 1] = value;
        return arguments;
    };
    const QString noKey =
        " holds no update key (an Ed25519 private key in PEM); make one with: wordlark_release "
        "key KEYFILE";
    const QString notAnAddress =
        " isn't an https address of a server and a folder (https://updates.example.com/lark)";
    const struct {
        const char* name;
        QStringList arguments;
        QString error;
    } cases[] = {
        {"a key file that is no key", with("--key", temp.file("not-a-key.pem")),
         "the key file " + temp.file("not-a-key.pem") + noKey},
        {"the public half of the key", with("--key", temp.file("public.pem")),
         "the key file " + temp.file("public.pem") + noKey},
        {"the release notes for a key", with("--key", temp.file("notes.txt")),
         "the key file " + temp.file("notes.txt") + noKey},
        {"a date an hour ahead", with("--date", hourAhead),
         "the date " + hourAhead + " is ahead of this computer's clock (now "},
        {"a date that is no date", with("--date", "tomorrow"),
         "the date tomorrow isn't an ISO 8601 date with its offset (2026-12-01T09:00:00Z)"},
        {"a date without its offset", with("--date", "2026-11-20T09:00:00"),
         "the date 2026-11-20T09:00:00 isn't an ISO 8601 date with its offset (2026-12-01T09:00:00Z)"},
        {"an address over plain http", with("--url", "http://updates.example.com/lark"),
         "the address http://updates.example.com/lark" + notAnAddress},
        {"an address without its scheme", with("--url", "updates.example.com/lark"),
         "the address updates.example.com/lark" + notAnAddress},
        {"an address with a space", with("--url", "https://updates.example.com/my lark"),
         "the address https://updates.example.com/my lark" + notAnAddress},
        {"a build number with a letter", with("--build", "58a"),
         "the build number must be a positive whole number, not \"58a\""},
        {"a negative build number", with("--build", "-3"),
         "the build number must be a positive whole number, not \"-3\""},
        {"build zero", with("--build", "0"), "the build number must be a positive whole number, not \"0\""},
    };
    for (const auto& c : cases) {
        const Outcome outcome =
            run(script(), c.arguments + QStringList{"--out", temp.file("out")}, nullptr, place);
        EXPECT_NE(outcome.exitCode, 0) << c.name;
        EXPECT_TRUE(outcome.errors.startsWith("scripts/release: " + c.error))
            << c.name << ": " << outcome.errors.toStdString();
        EXPECT_EQ(outcome.errors.count('\n'), 1)
            << c.name << ": one sentence: " << outcome.errors.toStdString();
        EXPECT_EQ(readFile(calls), "") << c.name << ": refused before any build";
        EXPECT_FALSE(QFileInfo::exists(temp.file("out"))) << c.name;
        QFile::remove(calls);
    }

    // The tool, called on its own, refuses a date ahead as well.
    const Outcome direct =
        run(tool(), {"feed", "--key", key, "--tree", stage(7), "--build", "7", "--package", key, "--url",
                     "https://updates.example.com/lark/Wordlark-1.7-7.tar.gz", "--out",
                     temp.file("feed.json"), "--date", hourAhead});
    EXPECT_NE(direct.exitCode, 0);
    EXPECT_TRUE(direct.errors.startsWith("wordlark_release: The date " + hourAhead +
                                         " is ahead of this computer's clock (now "))
        << direct.errors.toStdString();
}

// The maker's tool never writes a feed that would lock computers out or hide a newer release: a date
// ahead of now (beyond a few minutes of clock skew), or a feed over a newer one.
TEST_F(UpdateEndToEndTest, TheReleaseToolRefusesAFutureDateAndAFeedOverANewerOne) {
    const QString key = temp.file("update.pem");
    ASSERT_EQ(run(tool(), {"key", key}).exitCode, 0);
    const QString base = server.baseURL() + "/packages";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString ahead = now.addSecs(3600).toString(Qt::ISODate);
    const QString published = "2026-11-20T09:00:00Z";
    const QString notAFeed = "{\"version\": \"1.8\"}";
    const struct {
        const char* name;
        QByteArray existing; // the output folder's appcast.json before; empty: none
        qint64 build;
        QString date;
        QString error; // empty: written
    } cases[] = {
        {"a date an hour ahead",
         {},
         8,
         ahead,
         "scripts/release: the date " + ahead + " is ahead of this computer's clock (now "},
        {"a date a minute ahead, for a clock a little off", {}, 8, now.addSecs(60).toString(Qt::ISODate), ""},
        {"a lower build over a newer feed", "8", 7, "2026-11-21T09:00:00Z",
         "wordlark_release: %1 holds build 8 of 2026-11-20T09:00:00Z, newer than build 7 of "
         "2026-11-21T09:00:00Z: a feed is never replaced by an older one."},
        {"an earlier date over a newer feed", "8", 9, "2026-11-19T09:00:00Z",
         "wordlark_release: %1 holds build 8 of 2026-11-20T09:00:00Z, newer than build 9 of "
         "2026-11-19T09:00:00Z: a feed is never replaced by an older one."},
        {"a file that is no feed", notAFeed.toUtf8(), 9, "2026-11-21T09:00:00Z",
         "wordlark_release: %1 isn't a feed ("},
        {"the same build signed again", "8", 8, "2026-11-20T10:00:00Z", ""},
        {"a newer build over an older feed", "8", 9, "2026-11-21T09:00:00Z", ""},
    };
    for (const auto& c : cases) {
        test::TempFolder folder;
        const QString feedFile = folder.file("appcast.json");
        if (c.existing == "8") {
            const Outcome first = release({"--build", "8", "--key", key, "--url", base, "--out",
                                           folder.path(), "--date", published, "--tree", stage(8)});
            ASSERT_EQ(first.exitCode, 0) << c.name << ": " << first.errors.toStdString();
        } else if (!c.existing.isEmpty()) {
            writeFile(feedFile, c.existing);
        }
        const QByteArray before = readFile(feedFile);
        const Outcome outcome = release({"--build", QString::number(c.build), "--key", key, "--url", base,
                                         "--out", folder.path(), "--date", c.date, "--tree", stage(c.build)});
        if (c.error.isEmpty()) {
            EXPECT_EQ(outcome.exitCode, 0) << c.name << ": " << outcome.errors.toStdString();
            EXPECT_EQ(UpdateRelease::decode(readFile(feedFile)).build, c.build) << c.name;
            continue;
        }
        EXPECT_NE(outcome.exitCode, 0) << c.name;
        EXPECT_TRUE(outcome.errors.startsWith(c.error.contains("%1") ? c.error.arg(feedFile) : c.error))
            << c.name << ": " << outcome.errors.toStdString();
        EXPECT_EQ(readFile(feedFile), before) << c.name << ": the feed there is kept";
        EXPECT_TRUE(QDir(folder.path()).entryList({"*.tar.gz*"}, QDir::Files).size() ==
                    (c.existing == "8" ? 1 : 0))
            << c.name << ": no new package";
    }
}

// The key goes into a folder of its own, made when missing and readable by its owner only.
TEST_F(UpdateEndToEndTest, TheReleaseToolMakesTheKeysPrivateFolder) {
    const QString key = temp.file("home/keys/wordlark/update.pem");
    ASSERT_EQ(run(tool(), {"key", key}).exitCode, 0);
    EXPECT_EQ(test::unixMode(key), 0600u);
    EXPECT_EQ(test::unixMode(temp.file("home/keys/wordlark")), 0700u);
    EXPECT_EQ(test::unixMode(temp.file("home/keys")), 0700u);
    const Outcome again = run(tool(), {"key", key});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_EQ(again.errors,
              "wordlark_release: The key file " + key + " already exists, and a key is never overwritten.\n");
    writeFile(temp.file("a-file"), "x");
    const Outcome underAFile = run(tool(), {"key", temp.file("a-file/update.pem")});
    EXPECT_NE(underAFile.exitCode, 0);
    EXPECT_EQ(underAFile.errors, "wordlark_release: The key file " + temp.file("a-file/update.pem") +
                                     " can't be made: Not a directory.\n");
}

} // namespace
} // namespace lark
