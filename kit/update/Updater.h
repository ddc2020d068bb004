#pragma once

#include "kit/net/HttpClient.h"
#include "kit/platform/Clock.h"
#include "kit/platform/Timers.h"
#include "kit/storage/AppInfo.h"
#include "kit/storage/BuildSettings.h"
#include "kit/storage/Defaults.h"
#include "kit/update/FolderSwap.h"
#include "kit/update/InstalledCopy.h"
#include "kit/update/UpdateArchive.h"
#include "kit/update/UpdateFailure.h"
#include "kit/update/UpdateRelease.h"
#include "kit/update/UpdaterState.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace lark {

// The program's self-updater. It reads the update feed (on request, and once a day from a loop that
// wakes every hour), offers a newer build that applies to this computer, and installs it: download,
// size, SHA-256 and signature, unpacking, then the installed folder swapped for the new one and the
// program started again from it. Everything it publishes is on the main thread; the network,
// hashing, unpacking and the swap run in the background. Views bind to `state` and call check() and
// install() with availableRelease().
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(lark::UpdaterState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QDateTime lastCheck READ lastCheck NOTIFY lastCheckChanged)
    Q_PROPERTY(bool automatic READ automatic WRITE setAutomatic NOTIFY automaticChanged)
    Q_PROPERTY(QString unavailableReason READ unavailableReason NOTIFY stateChanged)

public:
    using State = UpdaterState;
    using Release = UpdateRelease;
    using Failure = UpdateFailure;

    static inline const QString automaticKey = QStringLiteral("updateAutomaticCheck");
    static inline const QString lastCheckKey = QStringLiteral("updateLastCheck");
    static inline const QString feedURLKey = QStringLiteral("UpdateFeedURL");
    // The date of the newest signed feed this computer has read: an older one is a replay.
    static inline const QString newestFeedKey = QStringLiteral("lark.update.newestFeedDate");
    // The build of that feed: another feed of the same date is a replay unless it names the same build.
    static inline const QString newestFeedBuildKey = QStringLiteral("lark.update.newestFeedBuild");
    // How far a feed's date may lie ahead of this computer's clock (seconds), for clocks a little off.
    static constexpr qint64 futureAllowance = 86400;
    static constexpr qint64 checkInterval = 86400; // seconds between successful automatic checks
    static constexpr double firstPassDelay = 30;   // seconds from startAutomaticChecks to the first pass
    static constexpr double passInterval = 3600;   // seconds between passes
    // The name of the folder in a package that holds the new copy.
    static inline const QString packageFolderName = QStringLiteral("Wordlark");

    struct Limits {
        qint64 maxPackageBytes = 209715200; // 200 MiB
        std::chrono::milliseconds downloadIdleTimeout{std::chrono::seconds(120)};
        std::chrono::milliseconds downloadTotalTimeout{std::chrono::minutes(30)};
        std::chrono::milliseconds feedIdleTimeout{std::chrono::seconds(30)};
        std::chrono::milliseconds feedTotalTimeout{std::chrono::seconds(60)};
        qint64 maxFeedBytes = 1024 * 1024;
        int maxRedirects = 5;
        UpdateArchive::Limits unpacking;
    };

    // The running build, as its build information describes it.
    struct Identity {
        QString identifier = AppInfo::identifier();
        qint64 build = AppInfo::buildNumber();
        QString version = AppInfo::version(); // "1.4 (57)", sent in the User-Agent header
    };

    struct Services {
        Defaults& defaults;
        HttpClient& http;
        Timers& timers;
        const Clock& clock = Clock::system();
        // The maker's server (ServiceAddresses::baseURL(Service::server)); without one, and without
        // an https "UpdateFeedURL", the updater stays idle.
        std::optional<QString> serverURL{};
        QString feedToken = BuildSettings::updateFeedToken();
        // The keys updates are signed with; none: this build installs no updates.
        QList<QByteArray> publicKeys = BuildSettings::updatePublicKeys();
        // The installed copy this program runs from; nothing when it runs from its build tree.
        std::optional<InstalledCopy> running = InstalledCopy::running();
        Identity identity{};
        // Downloads and unpacking happen in a 0700 folder here, never in the shared /tmp.
        QString cacheFolder = standardCacheFolder();
        QStringList mediaRoots = InstalledCopy::standardMediaRoots();
        // The dotted version of the system a release's minimumSystemVersion is compared with.
        std::function<QString()> systemVersion = &Updater::cLibraryVersion;
        // Receives one line per event, each beginning "updater: ".
        std::function<void(const QString&)> debugLog{};
        // Starts the program at this path once this process has ended (Relaunch::start by default).
        std::function<void(const QString& executable)> relaunch{};
        // Ends the program after a successful installation (QCoreApplication::quit by default).
        std::function<void()> quit{};
        // Exchanges the new copy with the installed one in one step.
        FolderSwap::Exchange exchange = &FolderSwap::renameExchange;
        Limits limits{};
    };

    explicit Updater(Services services, QObject* parent = nullptr);
    ~Updater() override;

    const State& state() const { return state_; }
    // The release on offer: the one `state` carries while it is `available`.
    std::optional<Release> availableRelease() const;
    // The description of the last failed check; empty after a successful one.
    QString lastError() const { return lastError_; }
    // The last successful check; invalid when there was none.
    QDateTime lastCheck() const { return lastCheck_; }
    bool automatic() const { return automatic_; }
    void setAutomatic(bool on);

    // Why this copy never checks for updates (a system package, no update key, no update server, a
    // file system that can't swap its folder in one step), for the settings to show; empty when it does.
    QString unavailableReason() const;

    // Reads the feed. Returns at once while a check or an installation runs, or when updates are
    // unavailable; `done` runs on the main thread when the check has ended (at once in those cases).
    void check(bool userInitiated, std::function<void()> done = {});
    // Starts installing `release`: the state is `installing` (or `failed`) when this returns. Ignored
    // while an installation runs.
    void install(const Release& release);
    // Removes leftovers of earlier installations and moves, then checks 30 s from now and every hour
    // after, whenever automatic checks are on and the last successful check is a day old, or dated in
    // the future. Once per process.
    void startAutomaticChecks();
    // Removes ".Lark-update-" and ".Lark-move-" entries beside the installed copy and "Lark-update-"
    // entries in the cache folder.
    void removeLeftovers();

    // "UpdateFeedURL" when it is an https address as written, else the built-in feed on the maker's
    // server; nothing when there is neither.
    std::optional<QString> feedURL() const;
    qint64 currentBuild() const;
    bool supportsSystem(const Release& release) const;

    // $XDG_CACHE_HOME/Wordlark
    static QString standardCacheFolder();
    // The C library's version, "2.36".
    static QString cLibraryVersion();
    // The file's SHA-256 as 64 lower-case hexadecimal digits; throws UpdateFailure.
    static QString sha256Hex(const QString& path);

signals:
    void stateChanged();
    void lastErrorChanged();
    void lastCheckChanged();
    void automaticChanged();

private:
    struct Settings;
    struct Job;
    struct FetchOutcome;

    void setState(State state);
    void setLastError(const QString& text);
    void setLastCheck(const QDateTime& date);
    void log(const QString& message) const;
    bool isDue() const;
    // Why a signed feed is not the newest this computer has read (see newestFeedKey); nothing when it
    // is, and then it is remembered as the newest.
    std::optional<QString> freshnessRefusal(const Release& release);
    void runPass();
    std::optional<QString> installRefusal(const Release& release) const;
    void failInstall(const QString& message, const std::shared_ptr<Job>& job);
    void afterDownload(const std::shared_ptr<Job>& job, std::optional<QString> failure);
    void afterUnpacking(const std::shared_ptr<Job>& job, std::optional<QString> failure);
    void afterSwap(const std::shared_ptr<Job>& job, std::optional<QString> failure);

    std::shared_ptr<const Settings> settings_;
    Timers& timers_;
    const Clock& clock_;
    std::function<void(const QString&)> debugLog_;
    std::function<void(const QString&)> relaunch_;
    std::function<void()> quit_;

    State state_;
    QString lastError_;
    QDateTime lastCheck_;
    QDateTime newestFeed_;
    std::optional<qint64> newestFeedBuild_;
    // Why the file system of the installed copy's folder can never take an update, when it can't.
    std::optional<QString> cantSwap_;
    bool automatic_ = true;
    // Raised by every check and installation: a check whose number is no longer current drops its
    // answer, so a check that was running when an installation began can't bring an offer back.
    quint64 generation_ = 0;
    bool loopStarted_ = false;
    std::unique_ptr<ScheduledTask> nextPass_;
    std::stop_source stop_;
};

} // namespace lark
