/*
 * Finds, verifies and installs new builds. A check fetches the signed feed record; an install
 * takes one release through download, verification with unpacking, and the exchange of folders,
 * then starts the new copy and quits. The slow steps run through runInBackground on a shared
 * constant Settings and, for an install, a shared Job; their callbacks on the updater change
 * state_ and start the next step. An install step answers with an empty optional for success, or
 * with a text that ends the chain in failInstall. Raising generation_ voids the answer of a check
 * still under way.
 */
#include "kit/update/Updater.h"

#include "kit/platform/MainThread.h"
#include "kit/storage/FileRemoval.h"
#include "kit/storage/JsonCoding.h"
#include "kit/update/ExchangeLock.h"
#include "kit/update/FileDescriptor.h"
#include "kit/update/FolderSwap.h"
#include "kit/update/LeftoverSweep.h"
#include "kit/update/Relaunch.h"
#include "kit/update/SystemError.h"
#include "kit/update/TreeCopy.h"
#include "kit/update/UpdateSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QStandardPaths>
#include <QUuid>

#include <openssl/evp.h>

#include <fcntl.h>
#include <gnu/libc-version.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace lark {

namespace {

const QString noKeyMessage =
    QStringLiteral("This build of Wordlark has no update key, so it can't verify updates.");
const QString noServerMessage =
    QStringLiteral("This build of Wordlark has no update server, so it doesn't check for updates.");
const QString systemPackageMessage =
    QStringLiteral("Updates for this copy of Wordlark come from its package manager.");
const QString incompletePackageMessage = QStringLiteral(
    "The download isn't a Wordlark folder with the list of its files, so it wasn't installed.");
const QString insecureFeedMessage =
    QStringLiteral("The update feed points somewhere other than an https address.");
const QString unsignedFeedMessage =
    QStringLiteral("The update feed isn't signed with Wordlark's update key.");
const QString unsignedDownloadMessage =
    QStringLiteral("The download isn't signed with Wordlark's update key, so it wasn't installed.");
const QString staleFeedMessage =
    QStringLiteral("The update feed is older than one this computer has already read.");
const QString replayedFeedMessage =
    QStringLiteral("The update feed has the date of one this computer has already read, but another build.");
const QString futureFeedMessage =
    QStringLiteral("The update feed is dated in the future, so it wasn't trusted.");
const QString otherVersionMessage =
    QStringLiteral("The download isn't the version the update feed describes, so it wasn't installed.");
const QString notNewerMessage = QStringLiteral("The download isn't a newer build of Wordlark.");
const QChar ellipsis(0x2026);

// Only a folder that holds nothing but Wordlark's own files is ever exchanged for the new one.
QString foreignLayoutMessage(const QString& problem) {
    return "Updates for this copy of Wordlark come from how it was installed: " + problem + ".";
}

// The numbers of a dotted version: pieces that aren't numbers are skipped, missing ones count 0.
std::array<qint64, 3> versionNumbers(const QString& text) {
    // "2.36" gives {2, 36, 0} and "2.4" gives {2, 4, 0}. Arrays compare element by element, so
    // 2.36 is the higher one, which a comparison of the texts would get wrong.
    std::array<qint64, 3> numbers{0, 0, 0};
    size_t kept = 0;
    for (const QString& piece : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        if (!ok) continue;
        numbers[kept++] = number;
        // Stops after the third number; a fourth would be written past the end of the array.
        if (kept == numbers.size()) break;
    }
    return numbers;
}

// An existing folder is a failure too, because mkdir then reports EEXIST: the caller gets a folder
// that is new, empty and open to this user alone.
void makePrivateFolder(const QString& path) {
    if (::mkdir(path.toLocal8Bit().constData(), 0700) != 0)
        SystemError::fail("Could not create " + path, errno);
}

} // namespace

// What the background work reads: fixed when the updater is made.
struct Updater::Settings {
    // Neither this pointer nor the next owns its object. The updater's destructor doesn't wait for
    // background work, so the HTTP client in particular must outlive a transfer that is still
    // ending.
    Defaults* defaults;
    HttpClient* http;
    // Empty in a build without a server; an address stored under feedURLKey can still supply the
    // feed then.
    std::optional<QString> serverURL;
    QString feedToken;
    QList<QByteArray> publicKeys;
    // Empty when the program doesn't run from an installed copy. Checks can still run, but
    // installRefusal turns every installation down.
    std::optional<InstalledCopy> running;
    Identity identity;
    QString cacheFolder;
    QStringList mediaRoots;
    std::function<QString()> systemVersion;
    FolderSwap::Exchange exchange;
    Limits limits;
    std::stop_token stop;
};

// One installation's release and paths, fixed before anything is downloaded.
struct Updater::Job {
    Release release;
    QString root;       // the installed copy
    QString executable; // started again after the swap
    QString work;       // cache/Lark-update-<UUID>: the package and the unpacked copy
    QString package;
    QString unpacked;
    QString besideRoot;       // .Lark-update-<UUID> beside the installed copy, swapped with it
    FileDescriptor cacheLock; // shared, while `work` is in use: no other process sweeps it away
};

// Either `release` is set and `failure` is empty, or there is no release and `failure` says why.
struct Updater::FetchOutcome {
    std::optional<Release> release;
    QString failure;
};

namespace {

UpdateRelease fetch(const std::optional<QString>& url, HttpClient& http, const QString& version,
                    const Updater::Limits& limits, std::stop_token stop) {
    // The address must be set, as it is dereferenced without a test: check gives up beforehand
    // when unavailableReason finds no feed address.
    HttpRequest request;
    request.url = QUrl(*url);
    request.addHeader("User-Agent", "Wordlark/" + version.toUtf8());
    request.idleTimeout = limits.feedIdleTimeout;
    request.totalTimeout = limits.feedTotalTimeout;
    request.maxResponseBytes = limits.maxFeedBytes;
    request.maxRedirects = limits.maxRedirects;
    request.stop = std::move(stop);
    HttpResponse response;
    try {
        response = http.send(request);
    } catch (const TransportError& error) {
        // Turned into UpdateFailure because that is the one error type the background part of
        // check catches.
        throw UpdateFailure(QString::fromUtf8(error.what()));
    }
    // Other success codes, such as 204, fail here as well: a body that counts as a feed comes with
    // 200.
    if (response.status != 200)
        throw UpdateFailure("The update feed couldn't be read (HTTP " + QString::number(response.status) +
                            ").");
    return UpdateRelease::decode(response.body);
}

} // namespace

Updater::Updater(Services services, QObject* parent)
    : QObject(parent)
    , timers_(services.timers)
    , clock_(services.clock)
    , debugLog_(std::move(services.debugLog))
    , relaunch_(std::move(services.relaunch))
    , quit_(std::move(services.quit)) {
    settings_ = std::make_shared<const Settings>(Settings{
        .defaults = &services.defaults,
        .http = &services.http,
        .serverURL = std::move(services.serverURL),
        .feedToken = std::move(services.feedToken),
        .publicKeys = std::move(services.publicKeys),
        .running = std::move(services.running),
        .identity = std::move(services.identity),
        .cacheFolder = std::move(services.cacheFolder),
        .mediaRoots = std::move(services.mediaRoots),
        .systemVersion = std::move(services.systemVersion),
        .exchange = services.exchange,
        .limits = services.limits,
        .stop = stop_.get_token(),
    });
    // Tests can pass their own relaunch_ and quit_; without them the program is started again with
    // this process's id, and the application's event loop is told to end.
    if (!relaunch_)
        relaunch_ = [](const QString& executable) {
            Relaunch::start(executable, QCoreApplication::applicationPid());
        };
    if (!quit_) quit_ = [] { QCoreApplication::quit(); };
    automatic_ = services.defaults.boolean(automaticKey).value_or(true);
    // A stored number that doesn't decode becomes an invalid date, which isDue treats as no check
    // so far.
    if (const std::optional<double> stored = services.defaults.number(lastCheckKey))
        lastCheck_ = JsonCoding::decodeDate(QJsonValue(*stored)).value_or(QDateTime());
    if (const std::optional<double> stored = services.defaults.number(newestFeedKey))
        newestFeed_ = JsonCoding::decodeDate(QJsonValue(*stored)).value_or(QDateTime());
    if (const std::optional<double> stored = services.defaults.number(newestFeedBuildKey))
        newestFeedBuild_ = qint64(*stored);
    // A date from the future, stored before such feeds were refused, would lock out every release.
    if (newestFeed_ > clock_.now().addSecs(futureAllowance)) {
        newestFeed_ = {};
        newestFeedBuild_.reset();
    }
    // Tried once, before anything is offered: an update that can never be swapped in is not worth
    // downloading again on every check.
    const std::optional<InstalledCopy>& running = settings_->running;
    // Keys, layout, media and package manager have refusals of their own, so the trial is left out
    // for them. It is made in the parent folder, since that is where the two copies trade names.
    if (!settings_->publicKeys.isEmpty() && running && running->ownsItsFolder() &&
        !running->isOnReadOnlyMedia(settings_->mediaRoots) && !running->isManagedBySystem())
        cantSwap_ = FolderSwap::refusal(QFileInfo(running->root).absolutePath(), settings_->exchange);
}

Updater::~Updater() {
    // A transfer in flight ends at once; its answer is dropped (the work holds no pointer to this).
    stop_.request_stop();
}

std::optional<Updater::Release> Updater::availableRelease() const {
    if (state_.kind != State::Kind::available) return std::nullopt;
    return state_.release;
}

void Updater::setAutomatic(bool on) {
    // Written before the comparison, so that choosing "on" while it is merely the default still
    // stores the choice.
    settings_->defaults->setBoolean(automaticKey, on);
    if (automatic_ == on) return;
    automatic_ = on;
    emit automaticChanged();
}

void Updater::setState(State state) {
    // An equal state sends no signal. The new state is in place before the signal, so a slot that
    // reads it back sees the new value.
    if (state_ == state) return;
    state_ = std::move(state);
    emit stateChanged();
}

void Updater::setLastError(const QString& text) {
    if (lastError_ == text) return;
    lastError_ = text;
    emit lastErrorChanged();
}

void Updater::setLastCheck(const QDateTime& date) {
    if (date.isValid())
        settings_->defaults->setNumber(lastCheckKey, JsonCoding::encodeDate(date).toDouble());
    else
        settings_->defaults->remove(lastCheckKey);
    if (lastCheck_ == date) return;
    lastCheck_ = date;
    emit lastCheckChanged();
}

void Updater::log(const QString& message) const {
    if (debugLog_) debugLog_(QStringLiteral("updater: ") + message);
}

// An empty text means that checks can run. A copy on read-only media gets no refusal for that
// here: it may still learn of a release, and installRefusal then asks the user to move it.
QString Updater::unavailableReason() const {
    const Settings& settings = *settings_;
    if (settings.running && !settings.running->isOnReadOnlyMedia(settings.mediaRoots) &&
        settings.running->isManagedBySystem())
        return systemPackageMessage;
    if (settings.running && !settings.running->ownsItsFolder())
        return foreignLayoutMessage(settings.running->foreignLayout);
    if (settings.publicKeys.isEmpty()) return noKeyMessage;
    if (!feedURL()) return noServerMessage;
    if (cantSwap_) return *cantSwap_;
    return {};
}

std::optional<QString> Updater::feedURL() const {
    if (const std::optional<QString> text = settings_->defaults->string(feedURLKey)) {
        // QUrl lower-cases the scheme: compare the text as written.
        const QUrl url(*text, QUrl::StrictMode);
        // A stored address that fails this test is passed over without a message and the built-in
        // server is used. An accepted one changes where the feed comes from, not the key it must
        // be signed with.
        if (text->startsWith(QStringLiteral("https:")) && url.isValid() && !url.host().isEmpty())
            return *text;
    }
    if (!settings_->serverURL) return std::nullopt;
    return *settings_->serverURL + QStringLiteral("/u/") + settings_->feedToken +
           QStringLiteral("/lark/appcast.json");
}

qint64 Updater::currentBuild() const {
    return settings_->identity.build;
}

bool Updater::supportsSystem(const Release& release) const {
    if (!release.minimumSystemVersion) return true;
    // Without a way to ask, the system counts as {0, 0, 0} and fails any requirement above zero.
    // With one, a release that needs 2.36 is accepted on 2.36 and refused on 2.35.
    const QString system = settings_->systemVersion ? settings_->systemVersion() : QString();
    return versionNumbers(system) >= versionNumbers(*release.minimumSystemVersion);
}

// `done` is called on the early return and at each end of the callback. runPass schedules its next
// pass from it, so a new way out that skipped it would stop the automatic checks.
void Updater::check(bool userInitiated, std::function<void()> done) {
    const auto finish = [done] {
        if (done) done();
    };
    if (state_.kind == State::Kind::installing || state_.kind == State::Kind::checking ||
        !unavailableReason().isEmpty())
        return finish();
    // Read before the state becomes checking, because availableRelease answers from the state. It
    // lets the callback log a release once instead of at every check that finds it again.
    const std::optional<Release> noted = availableRelease();
    const std::optional<QString> url = feedURL();
    setState(State::checking());
    // The callback compares its copy with the member; install raises the member too, so an old
    // answer can't overwrite the state an installation has set.
    const quint64 generation = ++generation_;

    runInBackground<FetchOutcome>(
        this,
        [settings = settings_, url]() -> FetchOutcome {
            try {
                Release release =
                    fetch(url, *settings->http, settings->identity.version, settings->limits, settings->stop);
                // Both tests come before the answer reaches freshnessRefusal, which stores the
                // date it accepts: an unsigned record must not be able to move that date.
                if (!release.hasSecureURL()) return {std::nullopt, insecureFeedMessage};
                if (!UpdateSignature::verify(release, settings->identity.identifier, settings->publicKeys))
                    return {std::nullopt, unsignedFeedMessage};
                return {std::move(release), {}};
            } catch (const UpdateFailure& failure) {
                return {std::nullopt, failure.message()};
            }
        },
        [this, generation, userInitiated, noted, finish](FetchOutcome outcome) {
            // An installation began meanwhile, or another check: this answer no longer counts.
            if (generation != generation_ || state_.kind != State::Kind::checking) return finish();
            // A refusal replaces the outcome, so a stale or future feed takes the same path as a
            // failed transfer below.
            if (outcome.release) {
                if (const std::optional<QString> refusal = freshnessRefusal(*outcome.release))
                    outcome = {std::nullopt, *refusal};
            }
            if (outcome.release) {
                // Set after a good answer alone. A failed check leaves the old time, so isDue
                // stays true and the next pass tries again rather than waiting out checkInterval.
                setLastCheck(clock_.now());
                setLastError({});
                const Release& release = *outcome.release;
                // With build 57 running, a feed naming 57 means up to date and 58 is offered. A 58
                // that needs a newer C library is also reported as up to date, not as an error.
                if (currentBuild() < release.build && supportsSystem(release)) {
                    if (release != noted)
                        log("Update available: " + release.version + " (" + QString::number(release.build) +
                            ")");
                    setState(State::available(release));
                } else {
                    setState(State::upToDate());
                }
            } else {
                log("Update check failed: " + outcome.failure);
                setLastError(outcome.failure);
                // A failure the user didn't ask for returns to idle; its text remains in
                // lastError_ and the log.
                setState(userInitiated ? State::failed(outcome.failure) : State::idle());
            }
            finish();
        });
}

// Call this after the signature has been verified, because it does more than judge: an accepted
// feed becomes the new mark that later ones are measured against. An empty result means accepted.
std::optional<QString> Updater::freshnessRefusal(const Release& release) {
    // A feed from the future would be the newest for years and refuse every real release after it.
    const QDateTime date = release.releaseDate();
    if (date > clock_.now().addSecs(futureAllowance)) return futureFeedMessage;
    // A signed feed older than one already read is a replay: it could hide every newer build. One of
    // the same date is the same feed, or a replay of another feed of that date.
    if (newestFeed_.isValid()) {
        // Say the newest feed read is from 12:00 with build 57. One from 11:00 is stale, one from
        // 12:00 with build 58 is refused, the same feed again passes, and one from 13:00 passes
        // whatever its build.
        if (date < newestFeed_) return staleFeedMessage;
        if (date == newestFeed_ && newestFeedBuild_ && release.build != *newestFeedBuild_)
            return replayedFeedMessage;
    }
    // The same feed read again writes nothing. A stored date without a build takes its build from
    // the next feed of that date.
    if (!newestFeed_.isValid() || date > newestFeed_ || !newestFeedBuild_) {
        newestFeed_ = date;
        newestFeedBuild_ = release.build;
        // Date and build are stored as a pair, so the rule holds across restarts. A double keeps
        // whole numbers exact up to 2^53, far above any practical build number.
        settings_->defaults->setNumber(newestFeedKey, JsonCoding::encodeDate(date).toDouble());
        settings_->defaults->setNumber(newestFeedBuildKey, double(release.build));
    }
    return std::nullopt;
}

bool Updater::isDue() const {
    if (!lastCheck_.isValid()) return true;
    const QDateTime now = clock_.now();
    // A last check dated in the future (the clock was set back) says nothing: check.
    return lastCheck_ > now || lastCheck_.secsTo(now) >= checkInterval;
}

void Updater::startAutomaticChecks() {
    // A second call would start a second chain of passes beside the first.
    if (loopStarted_) return;
    loopStarted_ = true;
    removeLeftovers();
    // The loop starts even so. check asks for the reason again on every pass and returns at once
    // while there is one, so a feed address stored later takes effect without a restart.
    if (const QString reason = unavailableReason(); !reason.isEmpty()) log(reason);
    nextPass_ = timers_.schedule(firstPassDelay, [this] { runPass(); });
}

void Updater::runPass() {
    // The next pass is set when the check has ended, not when it starts, so a slow transfer can't
    // overlap with the following pass.
    const auto scheduleNext = [this] { nextPass_ = timers_.schedule(passInterval, [this] { runPass(); }); };
    // Turning automatic checks off leaves this loop running; turning them on again takes effect at
    // the next pass.
    if (automatic_ && isDue())
        check(false, scheduleNext);
    else
        scheduleNext();
}

void Updater::removeLeftovers() {
    // The prefixes must match the names install gives its folders: the dotted one beside the
    // installed copy, the plain one in the cache. A name changed there alone would leave its
    // remains behind for good.
    QList<LeftoverSweep::Place> places;
    if (settings_->running)
        places.append({QFileInfo(settings_->running->root).absolutePath(),
                       {QStringLiteral(".Lark-update-"), QStringLiteral(".Lark-move-")}});
    places.append({settings_->cacheFolder, {QStringLiteral("Lark-update-")}});
    for (const LeftoverSweep::Place& place : places) {
        // What another Wordlark of this install is making or swapping in is no leftover: its folder is
        // swept only while no one else holds it.
        const std::optional<FileDescriptor> lock = ExchangeLock::tryHold(place.folder);
        // No lock can also mean that the folder isn't there yet, which is nothing to report; hence
        // the test before logging.
        if (!lock) {
            if (QFileInfo(place.folder).isDir())
                log("Leftovers in " + place.folder + " kept: another Wordlark is updating");
            continue;
        }
        // The lock lives until the end of this turn of the loop and so covers the whole sweep of
        // its folder.
        for (const QString& path : LeftoverSweep::sweep({place}))
            log("Removed leftover " + path);
    }
}

// Runs before anything is downloaded or created; an empty result lets the installation begin.
std::optional<QString> Updater::installRefusal(const Release& release) const {
    const Settings& settings = *settings_;
    if (!settings.running)
        return QStringLiteral("Wordlark isn't running from an installed copy, so it can't update itself.");
    if (settings.running->isOnReadOnlyMedia(settings.mediaRoots))
        return QStringLiteral("Wordlark is running from removable or read-only media, so it can't update "
                              "itself. Move it to ~/Applications first.");
    if (settings.running->isManagedBySystem()) return systemPackageMessage;
    if (!settings.running->ownsItsFolder()) return foreignLayoutMessage(settings.running->foreignLayout);
    if (cantSwap_) return *cantSwap_;
    if (settings.publicKeys.isEmpty()) return noKeyMessage;
    // The release comes from the caller and need not be the one the last check found, so address,
    // signature and build are tested again here.
    if (!release.hasSecureURL()) return insecureFeedMessage;
    if (!UpdateSignature::verify(release, settings.identity.identifier, settings.publicKeys))
        return unsignedDownloadMessage;
    if (release.build <= currentBuild()) return notNewerMessage;
    return std::nullopt;
}

void Updater::install(const Release& release) {
    if (state_.kind == State::Kind::installing) return;
    ++generation_; // a check still running drops its answer
    log("Installing update " + release.version + " (" + QString::number(release.build) + ")");
    // No Job exists yet, so there is nothing to remove. The generation was raised before this, so
    // a check still running can't replace the refusal the user sees.
    if (const std::optional<QString> refusal = installRefusal(release)) return failInstall(*refusal, nullptr);
    setState(State::installing("Downloading " + release.version + ellipsis));

    // Every path is fixed now, before anything moves: after the swap the running program's own
    // folder has another name.
    auto job = std::make_shared<Job>();
    job->release = release;
    job->root = settings_->running->root;
    job->executable = settings_->running->executable();
    // A fresh UUID keeps two installations apart, and makePrivateFolder fails should the name
    // exist after all.
    job->work = settings_->cacheFolder + QStringLiteral("/Lark-update-") +
                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    job->package = job->work + QStringLiteral("/update.tar.gz");
    job->unpacked = job->work + QStringLiteral("/unpacked");
    // A sibling of the installed copy, not a folder in the cache, because the cache may be on
    // another file system, where a rename can't reach.
    job->besideRoot = QFileInfo(job->root).absolutePath() + QStringLiteral("/.Lark-update-") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    runInBackground<std::optional<QString>>(
        this,
        [settings = settings_, job]() -> std::optional<QString> {
            try {
                // The product's cache folder is private too when this makes it.
                QDir().mkpath(QFileInfo(settings->cacheFolder).absolutePath());
                ::mkdir(settings->cacheFolder.toLocal8Bit().constData(), 0700);
                // Taken before the work folder is made, so there is no moment when a sweep could
                // find that folder unguarded. The result of mkdir above isn't needed: the folder
                // usually exists, and if it couldn't be made, the steps from here on fail.
                job->cacheLock = ExchangeLock::hold(settings->cacheFolder, ExchangeLock::Mode::shared);
                makePrivateFolder(job->work);
                const QString writing = "Could not write the download to " + job->package;
                FileDescriptor file(::open(job->package.toLocal8Bit().constData(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
                // The open demands a new file: O_EXCL fails on anything already under that name, a
                // link included.
                if (!file.isOpen()) SystemError::fail(writing, errno);
                qint64 size = 0;
                HttpRequest request;
                request.url = QUrl(job->release.url);
                request.idleTimeout = settings->limits.downloadIdleTimeout;
                request.totalTimeout = settings->limits.downloadTotalTimeout;
                request.maxResponseBytes = settings->limits.maxPackageBytes;
                request.maxRedirects = settings->limits.maxRedirects;
                request.stop = settings->stop;
                // Kept outside the sink because a sink that returns false makes send end with a
                // TransportError, which doesn't carry the cause of the failed write.
                int writeError = 0;
                request.bodySink = [&](const char* data, qsizetype count) {
                    // A write may take part of the data: with 1000 bytes of which 600 are written,
                    // the next turn offers the remaining 400. An interrupted call is simply
                    // repeated.
                    while (count > 0) {
                        const ssize_t written = ::write(file.get(), data, size_t(count));
                        if (written < 0 && errno == EINTR) continue;
                        if (written < 0) {
                            writeError = errno;
                            return false;
                        }
                        data += written;
                        count -= written;
                        size += written;
                    }
                    return true;
                };
                HttpResponse response;
                try {
                    response = settings->http->send(request);
                } catch (const TransportError& error) {
                    // The order decides which message wins: the size limit first, then a disk
                    // error noted by the sink, and the transport's own text if neither applies.
                    if (error.kind() == TransportError::Kind::responseTooLarge)
                        return "The download was an unexpected size (more than " +
                               QString::number(settings->limits.maxPackageBytes) + " bytes).";
                    if (writeError != 0) SystemError::fail(writing, writeError);
                    return QString::fromUtf8(error.what());
                }
                // Some file systems report a failed write as late as close, so its result counts.
                // errno is saved at once, before another call can change it.
                const bool closed = file.close();
                const int closeError = errno;
                // Asked before the close result, so the user hears of the server's refusal first.
                // The body of an error answer was written to the package file too; failInstall
                // removes it.
                if (response.status != 200)
                    return "The download failed (HTTP " + QString::number(response.status) + ").";
                if (!closed) SystemError::fail(writing, closeError);
                if (size < 1)
                    return "The download was an unexpected size (" + QString::number(size) + " bytes).";
                return std::nullopt;
            } catch (const UpdateFailure& failure) {
                return failure.message();
            }
        },
        [this, job](std::optional<QString> failure) { afterDownload(job, std::move(failure)); });
}

void Updater::afterDownload(const std::shared_ptr<Job>& job, std::optional<QString> failure) {
    if (failure) return failInstall(*failure, job);
    setState(State::installing(QStringLiteral("Checking the download") + ellipsis));
    runInBackground<std::optional<QString>>(
        this,
        [settings = settings_, job]() -> std::optional<QString> {
            try {
                // Both sides are lower case, as sha256Hex gives lower-case digits. This ties the
                // file to the record, and the signature below ties the record to the key;
                // unpacking waits for both.
                if (sha256Hex(job->package) != job->release.sha256.toLower())
                    return QStringLiteral(
                        "The download doesn't match the published checksum, so it wasn't installed.");
                // Checked again here: nothing is unpacked unless the key vouches for this very hash.
                if (!UpdateSignature::verify(job->release, settings->identity.identifier,
                                             settings->publicKeys))
                    return unsignedDownloadMessage;
                // extract needs an existing empty folder, which this call guarantees.
                makePrivateFolder(job->unpacked);
                UpdateArchive::extract(job->package, job->unpacked, settings->limits.unpacking);
                const std::optional<InstalledCopy> candidate =
                    InstalledCopy::at(job->unpacked + QLatin1Char('/') + packageFolderName);
                if (!candidate) return "The download doesn't contain " + packageFolderName + ".";
                if (!candidate->ownsItsFolder()) return incompletePackageMessage;
                // The build must be the one the signature names, and newer than this one.
                if (candidate->identifier != settings->identity.identifier ||
                    candidate->build != job->release.build || candidate->build <= settings->identity.build)
                    return notNewerMessage;
                if (candidate->version != job->release.version) return otherVersionMessage;
                return std::nullopt;
            } catch (const UpdateFailure& failure) {
                return failure.message();
            }
        },
        [this, job](std::optional<QString> failure) { afterUnpacking(job, std::move(failure)); });
}

void Updater::afterUnpacking(const std::shared_ptr<Job>& job, std::optional<QString> failure) {
    if (failure) return failInstall(*failure, job);
    setState(State::installing("Installing " + job->release.version + ellipsis));
    runInBackground<std::optional<QString>>(
        this,
        [settings = settings_, job]() -> std::optional<QString> {
            try {
                {
                    // Held from the first file beside the installed copy: another Wordlark of this
                    // install that starts meanwhile must not sweep the new copy away as a leftover.
                    const FileDescriptor lock = ExchangeLock::hold(QFileInfo(job->root).absolutePath());
                    // Beside the installed copy first, so the swap is a rename on one file system.
                    const QString candidate = job->unpacked + QLatin1Char('/') + packageFolderName;
                    // Across file systems rename fails with EXDEV, and the copy is made file by
                    // file instead. Any other error ends the installation.
                    if (::rename(candidate.toLocal8Bit().constData(),
                                 job->besideRoot.toLocal8Bit().constData()) != 0) {
                        if (errno != EXDEV)
                            SystemError::fail("Could not move the new copy beside " + job->root, errno);
                        TreeCopy::copy(candidate, job->besideRoot);
                    }
                    // Looked at again, under the lock: files put into the folder since launch would go
                    // with the old copy, and another Wordlark may have installed a newer build meanwhile.
                    const std::optional<InstalledCopy> installed = InstalledCopy::at(job->root);
                    if (!installed)
                        return foreignLayoutMessage(job->root + QStringLiteral(" isn't a Wordlark folder"));
                    if (!installed->ownsItsFolder()) return foreignLayoutMessage(installed->foreignLayout);
                    // If another process has installed 58 since the download began, a job for 58
                    // stops here instead of exchanging equal builds, and one for 57 can't undo it.
                    if (installed->build >= job->release.build) return notNewerMessage;
                    FolderSwap::swapIn(job->besideRoot, job->root, settings->exchange);
                }
                // The lock has been released by now, as the exchange is done. Should the program
                // end midway, the rest still carries the leftover prefix and a later start can
                // sweep it.
                FileRemoval::removeTree(job->besideRoot); // now the old copy
                return std::nullopt;
            } catch (const UpdateFailure& failure) {
                return failure.message();
            }
        },
        [this, job](std::optional<QString> failure) { afterSwap(job, std::move(failure)); });
}

void Updater::afterSwap(const std::shared_ptr<Job>& job, std::optional<QString> failure) {
    if (failure) return failInstall(*failure, job);
    log("Installed update " + job->release.version + " (" + QString::number(job->release.build) +
        "); relaunching");
    // The package and what remains of the unpacked copy go before the relaunch, as this process is
    // about to quit.
    FileRemoval::removeTree(job->work);
    try {
        // The path was fixed before the exchange and now leads to the new copy. Starting comes
        // before quitting, so a failed start leaves the user with a running program.
        relaunch_(job->executable);
    } catch (const UpdateFailure& error) {
        // The new copy is in place; this process goes on until the user ends it.
        return failInstall(error.message(), job);
    }
    quit_();
}

void Updater::failInstall(const QString& message, const std::shared_ptr<Job>& job) {
    // Either folder may not exist yet: a failed download has nothing beside the installed copy.
    // Failures before the exchange leave the new copy there, and it is removed with the rest.
    if (job) {
        FileRemoval::removeTree(job->work);
        FileRemoval::removeTree(job->besideRoot);
    }
    log("Update failed: " + message);
    setState(State::failed(message));
}

QString Updater::standardCacheFolder() {
    // The generic location carries no application name, so the product's folder is added here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Wordlark");
}

QString Updater::cLibraryVersion() {
    // Asks the library loaded at run time, not the headers the program was built with, since that
    // is what a new build would have to run on.
    return QString::fromLatin1(gnu_get_libc_version());
}

QString Updater::sha256Hex(const QString& path) {
    const QString reading = "Could not read " + path;
    const FileDescriptor file(::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen()) SystemError::fail(reading, errno);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // `ok` gathers every OpenSSL result. If the context couldn't be made it is false, the loop is
    // skipped, and the test after it throws without touching the null context.
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    std::vector<char> buffer(1 << 20);
    int readError = 0;
    while (ok) {
        // Reading in pieces of 1 MiB (1 << 20 bytes) keeps memory use the same for a package of
        // any size. The loop ends at zero bytes, the end of the file, or at the first error.
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) readError = errno;
        if (count <= 0) break;
        ok = EVP_DigestUpdate(context.get(), buffer.data(), size_t(count)) == 1;
    }
    // Tested before the digest is finished: a read that broke off would otherwise yield the hash
    // of a part of the file and be reported as a wrong checksum.
    if (readError != 0) SystemError::fail(reading, readError);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw UpdateFailure(QStringLiteral("The download couldn't be checked."));
    // The 32 bytes of the digest become 64 lower-case hexadecimal digits, the form afterDownload
    // compares with.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace lark
