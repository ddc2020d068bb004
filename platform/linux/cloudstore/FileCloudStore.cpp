#include "platform/linux/cloudstore/FileCloudStore.h"

#include "kit/platform/MainThread.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/LarkPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>
#include <chrono>

#include <sys/statvfs.h>
#include <unistd.h>

namespace lark {

namespace {
Q_LOGGING_CATEGORY(cloudLog, "lark.cloudstore")

const QString suffix = QStringLiteral(".json");
// Far more than a key file of a value within the limits can hold (JSON writes a byte of text as at most
// six): a larger file is no key file.
constexpr qint64 maxKeyFileBytes = 8 * CloudStore::maxValueBytes;
// A key file that does not decode and was modified more recently than this may still be being written.
constexpr qint64 settleSeconds = 5;

// The folder used when no sync folder is set up; nothing carries it to another computer.
QString privateFolder() {
    return LarkPaths::appSupport() + "/cloud";
}

// A key file holds {"type": ..., "value": ...}, so a Boolean stays a Boolean and data stays data.
std::optional<QByteArray> encodeValue(const QVariant& value) {
    QJsonObject file;
    switch (value.typeId()) {
    case QMetaType::Bool:
        file = {{"type", "bool"}, {"value", value.toBool()}};
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        file = {{"type", "integer"}, {"value", value.toLongLong()}};
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        file = {{"type", "number"}, {"value", value.toDouble()}};
        break;
    case QMetaType::QString:
        file = {{"type", "string"}, {"value", value.toString()}};
        break;
    case QMetaType::QByteArray:
        file = {{"type", "data"}, {"value", QString::fromLatin1(value.toByteArray().toBase64())}};
        break;
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        file = {{"type", "list"}, {"value", QJsonArray::fromVariantList(value.toList())}};
        break;
    case QMetaType::QVariantMap:
        file = {{"type", "map"}, {"value", QJsonObject::fromVariantMap(value.toMap())}};
        break;
    default:
        return std::nullopt;
    }
    return QJsonDocument(file).toJson(QJsonDocument::Compact);
}

std::optional<QVariant> decodeValue(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) return std::nullopt;
    const QString type = document.object().value("type").toString();
    const QJsonValue value = document.object().value("value");
    if (type == "bool" && value.isBool()) return QVariant(value.toBool());
    if (type == "integer" && value.isDouble()) return QVariant(value.toInteger());
    if (type == "number" && value.isDouble()) return QVariant(value.toDouble());
    if (type == "string" && value.isString()) return QVariant(value.toString());
    if (type == "data" && value.isString()) {
        auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1());
        if (!decoded) return std::nullopt;
        return QVariant(*decoded);
    }
    if (type == "list" && value.isArray()) return QVariant(value.toArray().toVariantList());
    if (type == "map" && value.isObject()) return QVariant(value.toObject().toVariantMap());
    return std::nullopt;
}

// Why `folder` took no write of `bytes`, as far as its file system tells.
CloudStore::Refusal refusalOf(const QString& folder, qsizetype bytes) {
    const QByteArray name = QFile::encodeName(folder);
    struct statvfs info {};
    if (::statvfs(name.constData(), &info) == 0) {
        if (info.f_flag & ST_RDONLY) return CloudStore::Refusal::readOnly;
        // A page beside the file's bytes, for what the file system needs to hold it.
        if (qint64(info.f_bavail) * qint64(info.f_frsize) < bytes + 4096) return CloudStore::Refusal::full;
    }
    if (::access(name.constData(), W_OK) != 0) return CloudStore::Refusal::readOnly;
    return CloudStore::Refusal::failing;
}

const char* describe(CloudStore::Refusal refusal) {
    switch (refusal) {
    case CloudStore::Refusal::readOnly:
        return "it is read-only";
    case CloudStore::Refusal::full:
        return "its disk is full";
    case CloudStore::Refusal::failing:
        return "writing failed";
    }
    return "";
}
} // namespace

struct FileCloudStore::Disk {
    // Key files that did not decode when last read but were modified moments ago: a writer that
    // rewrites in place may be halfway. Set aside once they rest, or before this store writes or
    // removes the key.
    QSet<QString> unsettled;
    // Another writer's values over the per-value limit, by key, as their files last read: ignored and
    // not counted, logged when first seen, and not decoded again while the file stays the same.
    QMap<QString, QByteArray> oversized;
    std::function<void(const QString& key)> beforeSwap;
    // Writes that did not reach the disk, by key: the file still holds `onDisk`, and a write asked for
    // after one of them counts on `wanted` being there.
    struct Unwritten {
        std::optional<QByteArray> wanted;
        std::optional<QByteArray> onDisk;
    };
    QHash<QString, Unwritten> unwritten;
    // Why the last write was refused; later writes wait for a try instead of failing one by one.
    std::optional<CloudStore::Refusal> refusing;

    // What the key's file holds when the store's writes so far were to leave `base` there.
    std::optional<QByteArray> onDiskFor(const QString& key, const std::optional<QByteArray>& base) const {
        const auto found = unwritten.constFind(key);
        return found != unwritten.cend() && found->wanted == base ? found->onDisk : base;
    }
};

FileCloudStore::FileCloudStore(const QString& folder, QObject* parent)
    : CloudStore(parent)
    , folder_(folder)
    , disk_(std::make_shared<Disk>()) {
    if (!AtomicFile::ensureFolder(folder_))
        qCWarning(cloudLog) << "cannot create the sync folder" << folder_ << "- values stay on this computer";
    AtomicFile::sweepTemporaries(folder_, [](const QString& name) { return keyOfFile(name).has_value(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileCloudStore::rescan);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileCloudStore::rescan);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &FileCloudStore::retry);
    if (!watcher_.addPath(folder_))
        qCWarning(cloudLog) << "cannot watch the sync folder" << folder_
                            << "- other computers' changes arrive at the next start";
    // The values are there before the first question: the one read of the folder on the caller's thread.
    Scan first = scan(folder_, *disk_, {}, true);
    stored_ = std::move(first.found);
    oversized_ = std::move(first.oversized);
    unreadable_ = std::move(first.unreadable);
    folderPresent_ = first.folderPresent;
    watchKeyFiles();
}

QString FileCloudStore::defaultFolder() {
    const QString configured = qEnvironmentVariable("WORDLARK_SYNC_DIR");
    if (!configured.isEmpty()) return configured;
    return privateFolder();
}

bool FileCloudStore::reachesOtherDevices() const {
    return QDir::cleanPath(folder_) != QDir::cleanPath(privateFolder());
}

QString FileCloudStore::fileName(const QString& key) {
    QByteArray encoded = QUrl::toPercentEncoding(key, "-_.");
    // A leading dot would make the file hidden (and "." or ".." no file at all).
    if (encoded.startsWith('.')) encoded.replace(0, 1, "%2E");
    return QString::fromLatin1(encoded) + suffix;
}

std::optional<QString> FileCloudStore::keyOfFile(const QString& name) {
    if (!name.endsWith(suffix) || name.startsWith('.')) return std::nullopt;
    const QString key = QUrl::fromPercentEncoding(name.chopped(suffix.size()).toLatin1());
    if (key.isEmpty() || fileName(key) != name) return std::nullopt;
    return key;
}

qsizetype FileCloudStore::valueSize(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return value.toByteArray().size();
    case QMetaType::QString:
        return value.toString().toUtf8().size();
    default:
        return QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)})
                   .toJson(QJsonDocument::Compact)
                   .size() -
               2;
    }
}

QString FileCloudStore::pathOf(const QString& key) const {
    return folder_ + "/" + fileName(key);
}

QVariant FileCloudStore::object(const QString& key) const {
    const auto found = stored_.find(key);
    return found == stored_.end() ? QVariant() : found->value;
}

std::optional<QString> FileCloudStore::limitBroken(const QString& key, const QVariant& value) const {
    const qsizetype keyBytes = key.toUtf8().size();
    if (keyBytes == 0 || keyBytes > maxKeyBytes) return QStringLiteral("the key is longer than 64 bytes");
    if (!stored_.contains(key) && stored_.size() >= maxKeys)
        return QStringLiteral("the store holds 1024 keys");
    qsizetype total = keyBytes + valueSize(value);
    for (auto it = stored_.begin(); it != stored_.end(); ++it)
        if (it.key() != key) total += it->size;
    if (total > maxTotalBytes) return QStringLiteral("keys and values would exceed 1 MiB");
    return std::nullopt;
}

std::optional<QByteArray> FileCloudStore::accepted(const QString& key, const QVariant& value) {
    const std::optional<QByteArray> bytes = encodeValue(value);
    if (!bytes) {
        qCWarning(cloudLog) << "a value of type" << value.typeName() << "cannot be synced";
        return std::nullopt;
    }
    if (const std::optional<QString> broken = limitBroken(key, value)) {
        qCWarning(cloudLog).noquote() << "refused to store" << key << "because" << *broken;
        report(ChangeReason::quotaViolationChange, {key});
        return std::nullopt;
    }
    return bytes;
}

bool FileCloudStore::setValue(const QString& key, const QVariant& value) {
    return store(key, value, false);
}

bool FileCloudStore::setValueInBackground(const QString& key, const QVariant& value) {
    return store(key, value, true);
}

bool FileCloudStore::store(const QString& key, const QVariant& value, bool mergeFirst) {
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    const std::optional<QByteArray> bytes = accepted(key, value);
    if (!bytes) return false;
    const QString path = pathOf(key);
    // A file that could not be used is replaced as before.
    if (oversized_.contains(key) || unreadable_.contains(path)) mergeFirst = false;
    Job job{key, path, *bytes, value, expectedFile(key), mergeFirst, false};
    stored_.insert(key, {*bytes, value, key.toUtf8().size() + valueSize(value)});
    write(std::move(job));
    return true;
}

void FileCloudStore::remove(const QString& key) {
    Job job{key, pathOf(key), std::nullopt, QVariant(), expectedFile(key), false, false};
    stored_.remove(key);
    write(std::move(job));
}

// What the file held when this store last saw it, or will hold once its writes are done: a file that
// holds anything else came from another writer since.
std::optional<QByteArray> FileCloudStore::expectedFile(const QString& key) const {
    if (const auto waiting = waiting_.constFind(key); waiting != waiting_.cend()) return waiting->base;
    const auto known = stored_.constFind(key);
    if (known == stored_.cend()) return std::nullopt;
    return known->fileBytes;
}

void FileCloudStore::write(Job job) {
    if (!refusal_) {
        dispatch(std::move(job));
        return;
    }
    // While the folder refuses writes, the latest value waits for the next try.
    const auto waiting = waiting_.find(job.key);
    if (waiting == waiting_.end())
        waiting_.insert(job.key, {job.base, job.mergeFirst});
    else
        waiting->mergeFirst = job.mergeFirst;
    if (!retryPending_) scheduleRetry();
}

void FileCloudStore::dispatch(Job job) {
    ++writing_[job.key];
    writer_.run<WriteResult>(
        this, [disk = disk_, folder = folder_, job] { return writeOnDisk(*disk, folder, job); },
        [this, job](WriteResult result) { finish(job, result); });
}

FileCloudStore::WriteResult FileCloudStore::writeOnDisk(Disk& disk, const QString& folder, const Job& job) {
    WriteResult result;
    const std::optional<QByteArray> expected = disk.onDiskFor(job.key, job.base);
    const auto refused = [&](Refusal reason) {
        disk.unwritten.insert(job.key, {job.wanted, expected});
        disk.refusing = reason;
        result.refused = reason;
        return result;
    };
    if (disk.refusing && !job.probe) return refused(*disk.refusing);
    if (disk.unsettled.remove(job.path)) AtomicFile::setAside(job.path);
    bool done = false;
    if (!job.wanted) {
        done = !QFile::exists(job.path) || QFile::remove(job.path);
    } else {
        if (job.mergeFirst && disk.beforeSwap) disk.beforeSwap(job.key);
        const AtomicFile::Swap swap = AtomicFile::swap(
            job.path, *job.wanted,
            job.mergeFirst ? std::optional<std::optional<QByteArray>>(expected) : std::nullopt);
        if (swap.found) {
            disk.unwritten.remove(job.key);
            result.foreign = *swap.found;
            return result;
        }
        done = swap.written;
        // Another writer's file that could not be put back comes to the caller to merge.
        if (done && job.mergeFirst && swap.replaced != expected) result.foreign = swap.replaced;
    }
    if (!done) {
        result.tried = true;
        return refused(refusalOf(folder, job.wanted ? job.wanted->size() : 0));
    }
    disk.unwritten.remove(job.key);
    disk.refusing.reset();
    result.written = true;
    return result;
}

void FileCloudStore::finish(const Job& job, const WriteResult& result) {
    if (result.foreign) foreign_.insert(job.key, *result.foreign);
    if (result.refused) {
        if (result.tried) ++refusedWrites_;
        // The writer now counts on this write's bytes as the base of the next.
        const auto waiting = waiting_.find(job.key);
        if (waiting == waiting_.end())
            waiting_.insert(job.key, {job.wanted, job.mergeFirst});
        else
            waiting->base = job.wanted;
        refuse(*result.refused);
    }
    if (job.probe) {
        if (result.written) {
            qCInfo(cloudLog).noquote() << "the sync folder" << folder_ << "takes writes again";
            refusal_.reset();
            retrySeconds_ = firstRetrySeconds;
            retryPending_ = false;
            for (const QString& key : waiting_.keys())
                dispatch(waitingJob(key, false));
        } else {
            if (result.refused) retrySeconds_ = std::min(retrySeconds_ * 2, longestRetrySeconds);
            scheduleRetry();
        }
    }
    if (result.written && job.wanted) emit didStore(job.key, job.value);
    settle(job.key);
}

void FileCloudStore::refuse(Refusal reason) {
    if (refusal_ == reason) return;
    qCWarning(cloudLog).noquote() << "the sync folder" << folder_ << "takes no writes:" << describe(reason)
                                  << "- trying again after growing pauses";
    const bool first = !refusal_;
    refusal_ = reason;
    if (first && !retryPending_) scheduleRetry();
    emit writesRefused(reason);
}

void FileCloudStore::scheduleRetry() {
    retryPending_ = true;
    if (retryTimers_)
        retryTask_ = retryTimers_->schedule(retrySeconds_, [this] { retry(); });
    else
        retryTimer_.start(std::chrono::milliseconds(qint64(retrySeconds_ * 1000)));
}

// One key's write tries the folder; the others follow once it took it. A value's write is the try where
// one waits: removing a file that is not there succeeds on a folder that still refuses writes.
void FileCloudStore::retry() {
    if (waiting_.isEmpty()) {
        retryPending_ = false;
        return;
    }
    const auto written = std::find_if(waiting_.keyBegin(), waiting_.keyEnd(),
                                      [this](const QString& key) { return stored_.contains(key); });
    const QString key = written != waiting_.keyEnd() ? *written : waiting_.cbegin().key();
    dispatch(waitingJob(key, true));
}

// The write of what the store holds for a waiting key, which waits no more.
FileCloudStore::Job FileCloudStore::waitingJob(const QString& key, bool probe) {
    const Waiting waiting = waiting_.take(key);
    const auto value = stored_.constFind(key);
    if (value == stored_.cend())
        return {key, pathOf(key), std::nullopt, QVariant(), waiting.base, false, probe};
    return {key, pathOf(key), value->fileBytes, value->value, waiting.base, waiting.mergeFirst, probe};
}

void FileCloudStore::settle(const QString& key) {
    if (--writing_[key] > 0) return;
    writing_.remove(key);
    if (const auto foreign = foreign_.find(key); foreign != foreign_.end()) {
        const std::optional<QByteArray> bytes = *foreign;
        foreign_.erase(foreign);
        takeForeign(key, bytes);
    }
    watchKeyFile(key);
}

// The last of a key's writes found another writer's file: it stands for the key now, and the owner of
// the key merges it and writes again.
void FileCloudStore::takeForeign(const QString& key, const std::optional<QByteArray>& bytes) {
    waiting_.remove(key);
    if (!bytes) {
        if (stored_.remove(key) > 0) report(ChangeReason::serverChange, {key});
        return;
    }
    const auto known = stored_.constFind(key);
    if (known != stored_.cend() && known->fileBytes == *bytes) return;
    // A file that does not decode, or is over the limit, is left to the scans.
    const std::optional<Stored> stored = decodeStored(key, *bytes);
    if (!stored) {
        rescan();
        return;
    }
    stored_.insert(key, *stored);
    report(ChangeReason::serverChange, {key});
}

std::optional<FileCloudStore::Stored> FileCloudStore::decodeStored(const QString& key,
                                                                   const QByteArray& bytes) {
    const std::optional<QVariant> value = decodeValue(bytes);
    if (!value) return std::nullopt;
    const qsizetype size = key.toUtf8().size() + valueSize(*value);
    if (size > maxValueBytes) return std::nullopt;
    return Stored{bytes, *value, size};
}

bool FileCloudStore::synchronize() {
    rescan();
    return folderPresent_;
}

bool FileCloudStore::waitForIdle(QDeadlineTimer deadline) {
    return writer_.waitForIdle(deadline);
}

void FileCloudStore::setBeforeSwap(std::function<void(const QString& key)> hook) {
    writer_.run([disk = disk_, hook = std::move(hook)] { disk->beforeSwap = hook; });
}

void FileCloudStore::rescan() {
    // A read asked for and not yet begun sees whatever has changed by then.
    if (scanQueued_->exchange(true)) return;
    QHash<QString, std::optional<QByteArray>> known;
    for (auto it = stored_.cbegin(); it != stored_.cend(); ++it)
        known.insert(it.key(), it->fileBytes);
    for (auto it = waiting_.cbegin(); it != waiting_.cend(); ++it)
        known.insert(it.key(), it->base);
    writer_.run<Scan>(
        this,
        [folder = folder_, disk = disk_, known = std::move(known), queued = scanQueued_] {
            queued->store(false);
            return scan(folder, *disk, known, false);
        },
        [this](Scan found) { apply(std::move(found)); });
}

// Takes what a read of the folder found. A key with writes still on the writer thread is left as it
// is: those writes were asked for after the read and land over what it saw.
void FileCloudStore::apply(Scan found) {
    QStringList changed;
    for (const QString& key : std::as_const(found.changed)) {
        if (writing_.contains(key)) continue;
        // Another writer's file wins over a write that waits for the folder: its owner merges and
        // writes again.
        waiting_.remove(key);
        const auto known = stored_.constFind(key);
        if (const auto value = found.found.constFind(key); value != found.found.cend()) {
            // Already taken from a write that met it.
            if (known != stored_.cend() && known->fileBytes == value->fileBytes) continue;
            stored_.insert(key, *value);
        } else {
            if (known == stored_.cend()) continue;
            stored_.remove(key);
        }
        changed << key;
    }
    oversized_ = std::move(found.oversized);
    unreadable_ = std::move(found.unreadable);
    folderPresent_ = found.folderPresent;
    watchKeyFiles();
    if (!changed.isEmpty()) report(ChangeReason::serverChange, changed);
}

// Compares every key file with what the main thread last knew (`base`, file bytes by key, nothing for
// a key it knows to have no file); what differs came from elsewhere. Runs on the writer thread, or on
// the caller's at start.
FileCloudStore::Scan FileCloudStore::scan(const QString& folder, Disk& disk,
                                          const QHash<QString, std::optional<QByteArray>>& base,
                                          bool atStart) {
    Scan result;
    // What each key's file holds when no other writer came: the store's writes that the folder refused
    // left the older file there.
    QHash<QString, QByteArray> known;
    for (auto it = base.cbegin(); it != base.cend(); ++it)
        if (const std::optional<QByteArray> bytes = disk.onDiskFor(it.key(), it.value()))
            known.insert(it.key(), *bytes);
    result.folderPresent = QFileInfo(folder).isDir();
    QSet<QString> seen;
    QSet<QString> unsettled;
    QMap<QString, QByteArray> oversized;
    // Another process of this program may have put its file in place only to put the one it displaced
    // back: what a read sees then is no value anyone stored.
    const FileDescriptor lock = AtomicFile::lockFolder(folder, AtomicFile::FolderLock::shared);
    // Whatever stands under a key file's name is looked at, so one that is no plain file is set aside.
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const std::optional<QString> key = keyOfFile(name);
        if (!key) continue;
        const QString path = folder + "/" + name;
        const std::optional<QByteArray> bytes = AtomicFile::read(path, maxKeyFileBytes);
        if (!bytes) continue;
        const auto was = known.constFind(*key);
        if (was != known.cend() && *was == *bytes) {
            seen.insert(*key);
            continue;
        }
        if (const auto ignored = disk.oversized.constFind(*key);
            ignored != disk.oversized.cend() && *ignored == *bytes) {
            oversized.insert(*key, *bytes);
            continue;
        }
        const std::optional<QVariant> value = decodeValue(*bytes);
        if (!value) {
            if (atStart ||
                QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime()) >= settleSeconds) {
                AtomicFile::setAside(path);
                continue;
            }
            // Perhaps caught halfway through a rewrite: the last value stands until the file settles.
            unsettled.insert(path);
            seen.insert(*key);
            continue;
        }
        const qsizetype size = key->toUtf8().size() + valueSize(*value);
        if (size > maxValueBytes) {
            // This store never writes such a value; counted, it would fill the store and refuse every
            // write of this computer.
            qCWarning(cloudLog).noquote() << "ignored" << *key << "from another writer: its value of" << size
                                          << "bytes with its key is over the limit of" << maxValueBytes;
            oversized.insert(*key, *bytes);
            continue;
        }
        result.found.insert(*key, {*bytes, *value, size});
        result.changed << *key;
        seen.insert(*key);
    }
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        if (!seen.contains(it.key())) result.changed << it.key();
    disk.unsettled = unsettled;
    disk.oversized = oversized;
    result.unreadable = QStringList(unsettled.cbegin(), unsettled.cend());
    result.oversized = oversized.keys();
    return result;
}

// Replacing a file gives it a new inode, so the watch on each key file is renewed after every scan;
// the folder watch sees files arrive and go, the file watches see writers that rewrite in place.
void FileCloudStore::watchKeyFiles() {
    QStringList wanted;
    for (auto it = stored_.begin(); it != stored_.end(); ++it)
        wanted << pathOf(it.key());
    for (const QString& key : std::as_const(oversized_))
        wanted << pathOf(key);
    for (const QString& path : std::as_const(unreadable_))
        if (!wanted.contains(path)) wanted << path;
    const QStringList watched = watcher_.files();
    if (!watched.isEmpty()) watcher_.removePaths(watched);
    if (!wanted.isEmpty()) watcher_.addPaths(wanted);
}

void FileCloudStore::watchKeyFile(const QString& key) {
    const QString path = pathOf(key);
    watcher_.removePath(path);
    watcher_.addPath(path);
}

void FileCloudStore::report(ChangeReason reason, const QStringList& keys) {
    // A refusal is found inside the caller's own write: it hears of it once that call returned.
    if (reason == ChangeReason::quotaViolationChange) {
        postToMainThread(this, [this, reason, keys] { emit didChangeExternally(reason, keys); });
        return;
    }
    // Another writer's value is told at once, so that its owners merge it before their next write,
    // which counts on the file holding it.
    emit didChangeExternally(reason, keys);
}

} // namespace lark
