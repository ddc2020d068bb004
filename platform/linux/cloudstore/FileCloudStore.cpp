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

namespace lark {

namespace {
Q_LOGGING_CATEGORY(cloudLog, "lark.cloudstore")

const QString suffix = QStringLiteral(".json");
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
} // namespace

FileCloudStore::FileCloudStore(const QString& folder, QObject* parent)
    : CloudStore(parent)
    , folder_(folder)
    , writer_(QStringLiteral("wl-sync")) {
    if (!AtomicFile::ensureFolder(folder_))
        qCWarning(cloudLog) << "cannot create the sync folder" << folder_ << "- values stay on this computer";
    AtomicFile::sweepTemporaries(folder_, [](const QString& name) { return keyOfFile(name).has_value(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileCloudStore::rescan);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileCloudStore::rescan);
    if (!watcher_.addPath(folder_))
        qCWarning(cloudLog) << "cannot watch the sync folder" << folder_
                            << "- other computers' changes arrive at the next start";
    scan(true);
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
    if (const QString path = pathOf(key); unsettled_.remove(path)) AtomicFile::setAside(path);
    return bytes;
}

bool FileCloudStore::setValue(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    const std::optional<QByteArray> bytes = accepted(key, value);
    if (!bytes) return false;
    // After the writes asked for before it, which would otherwise land over it.
    writer_.waitForIdle();
    if (!AtomicFile::write(pathOf(key), *bytes)) {
        qCWarning(cloudLog) << "could not write" << key << "into" << folder_;
        return false;
    }
    stored_.insert(key, {*bytes, value, key.toUtf8().size() + valueSize(value)});
    watchKeyFile(key);
    return true;
}

bool FileCloudStore::setValueInBackground(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    const std::optional<QByteArray> bytes = accepted(key, value);
    if (!bytes) return false;
    stored_.insert(key, {*bytes, value, key.toUtf8().size() + valueSize(value)});
    ++writing_[key];
    writer_.run<bool>(
        this, [path = pathOf(key), bytes = *bytes] { return AtomicFile::write(path, bytes); },
        [this, key](bool written) {
            if (!written) qCWarning(cloudLog) << "could not write" << key << "into" << folder_;
            if (--writing_[key] > 0) return;
            writing_.remove(key);
            watchKeyFile(key);
        });
    return true;
}

void FileCloudStore::remove(const QString& key) {
    writer_.waitForIdle();
    const QString path = pathOf(key);
    if (unsettled_.remove(path)) AtomicFile::setAside(path);
    if (QFile::exists(path) && !QFile::remove(path)) {
        qCWarning(cloudLog) << "could not remove" << key << "from" << folder_;
        return;
    }
    stored_.remove(key);
}

bool FileCloudStore::synchronize() {
    rescan();
    return QFileInfo(folder_).isDir();
}

void FileCloudStore::rescan() {
    const QStringList changed = scan();
    watchKeyFiles();
    if (!changed.isEmpty()) report(ChangeReason::serverChange, changed);
}

// Compares every key file with what this store last wrote or read; what differs came from elsewhere.
QStringList FileCloudStore::scan(bool atStart) {
    QStringList changed;
    QMap<QString, Stored> found;
    QSet<QString> unsettled;
    QMap<QString, QByteArray> oversized;
    for (auto it = writing_.cbegin(); it != writing_.cend(); ++it)
        if (const auto known = stored_.find(it.key()); known != stored_.end()) found.insert(it.key(), *known);
    const QStringList names = QDir(folder_).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const std::optional<QString> key = keyOfFile(name);
        if (!key) continue;
        if (writing_.contains(*key)) continue;
        const QString path = folder_ + "/" + name;
        const std::optional<QByteArray> bytes = AtomicFile::read(path);
        if (!bytes) continue;
        const auto known = stored_.find(*key);
        if (known != stored_.end() && known->fileBytes == *bytes) {
            found.insert(*key, *known);
            continue;
        }
        if (const auto ignored = oversized_.find(*key); ignored != oversized_.end() && *ignored == *bytes) {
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
            if (known != stored_.end()) found.insert(*key, *known);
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
        found.insert(*key, {*bytes, *value, size});
        changed << *key;
    }
    for (auto it = stored_.begin(); it != stored_.end(); ++it)
        if (!found.contains(it.key())) changed << it.key();
    stored_ = std::move(found);
    unsettled_ = std::move(unsettled);
    oversized_ = std::move(oversized);
    return changed;
}

// Replacing a file gives it a new inode, so the watch on each key file is renewed after every scan;
// the folder watch sees files arrive and go, the file watches see writers that rewrite in place.
void FileCloudStore::watchKeyFiles() {
    QStringList wanted;
    for (auto it = stored_.begin(); it != stored_.end(); ++it)
        wanted << pathOf(it.key());
    for (auto it = oversized_.begin(); it != oversized_.end(); ++it)
        wanted << pathOf(it.key());
    for (const QString& path : unsettled_)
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
    postToMainThread(this, [this, reason, keys] { emit didChangeExternally(reason, keys); });
}

} // namespace lark
