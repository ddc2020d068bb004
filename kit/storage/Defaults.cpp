#include "kit/storage/Defaults.h"

#include "kit/storage/AtomicFile.h"
#include "kit/update/FileDescriptor.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <utility>

#include <pthread.h>

namespace lark {

namespace {

// Data is stored as {"$data": "<base64>"} so it reads back as data, not as text.
const QString dataMarker = QStringLiteral("$data");

QJsonValue toJson(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray)
        return QJsonObject{{dataMarker, QString::fromLatin1(value.toByteArray().toBase64())}};
    return QJsonValue::fromVariant(value);
}

QVariant fromJson(const QJsonValue& value) {
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.value(dataMarker).isString())
            return QByteArray::fromBase64(object.value(dataMarker).toString().toLatin1());
        return object.toVariantMap();
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        const bool allText =
            std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isString(); });
        if (allText) {
            QStringList list;
            for (const QJsonValue& item : array)
                list << item.toString();
            return list;
        }
        return array.toVariantList();
    }
    return value.toVariant();
}

// The values of a settings file's bytes; nothing when they are no JSON object. Empty bytes are no values.
std::optional<QVariantMap> decodeValues(const QByteArray& bytes) {
    if (bytes.trimmed().isEmpty()) return QVariantMap();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    QVariantMap map;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return map;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

Q_LOGGING_CATEGORY(defaultsLog, "lark.defaults")

// The file's values; none for a missing file. Nothing when it cannot be read (a file that is not a plain
// file of a sane size is set aside) or is not a JSON object.
std::optional<QVariantMap> readValues(const QString& path) {
    if (!QFileInfo(path).exists()) return QVariantMap();
    const std::optional<QByteArray> bytes = AtomicFile::read(path);
    if (!bytes) return std::nullopt;
    return decodeValues(*bytes);
}

// Written as QSettings writes its registered format, through the one atomic file writer, which tells
// whether the bytes reached the disk.
bool writeValues(const QString& path, const QVariantMap& values) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return writeJson(buffer, values) && AtomicFile::write(path, buffer.data());
}

// The values of the file at start. One that exists but cannot be read or is not a JSON object would be
// replaced by the next write: it is moved aside first.
std::optional<QVariantMap> readValuesAtStart(const QString& path) {
    const std::optional<QVariantMap> values = readValues(path);
    if (!values && QFileInfo(path).exists()) AtomicFile::setAside(path);
    return values;
}

// Held by a writer of a shared file for its read, merge and write: another process's write then never
// falls between them, so neither puts back a value that the other has replaced since. Without the
// folder there is nothing to lock and the write fails as it would.
FileDescriptor lockWritesIn(const QString& folder) {
    AtomicFile::ensureFolder(folder);
    return AtomicFile::lockFolder(folder);
}

// A file changed again within one tick of the file system's clock can keep its size and time: a look
// taken this soon after the file's last change is not trusted, and the next read reads the file again.
constexpr qint64 settleMilliseconds = 2000;

} // namespace

Defaults::Defaults(const QString& filePath, Writers writers, WriteQueue queue)
    : filePath_(filePath)
    , writers_(writers)
    , queue_(std::move(queue)) {
    // Another writer of a shared file may be in the middle of a write: its temporary is not ours.
    if (writers_ == Writers::thisProcess) AtomicFile::sweepTemporaries(filePath);
    const std::optional<QVariantMap> values = readValuesAtStart(filePath);
    if (writers_ == Writers::thisProcess) values_ = values.value_or(QVariantMap());
    if (!queue_) {
        writer_.emplace();
        queue_ = [this](std::function<void()> write) {
            writer_->run([write = std::move(write)] {
                thread_local const bool named = pthread_setname_np(pthread_self(), writerThreadName) == 0;
                (void)named;
                write();
            });
        };
    }
}

Defaults::~Defaults() {
    flush();
}

QString Defaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Wordlark/defaults.json";
}

QString Defaults::filePath() const {
    return filePath_;
}

const QVariantMap& Defaults::sharedValues() const {
    const QFileInfo info(filePath_);
    const FileStamp stamp{info.exists(), info.size(), info.lastModified()};
    if (readStamp_ == stamp) return sharedValues_;
    // The stamp is taken before the read: a write in between makes the next look read again.
    const std::optional<QVariantMap> values = readValues(filePath_);
    // A read that failed keeps what was read before: a value never goes back to an older one or to none.
    if (values) sharedValues_ = *values;
    const bool settled =
        !stamp.exists || stamp.modified.msecsTo(QDateTime::currentDateTime()) >= settleMilliseconds;
    readStamp_ = values && settled ? std::optional(stamp) : std::nullopt;
    return sharedValues_;
}

std::optional<QVariant> Defaults::unwrittenChange(const QString& key) const {
    if (const auto change = changes_.constFind(key); change != changes_.cend()) return *change;
    if (const auto change = writing_.constFind(key); change != writing_.cend()) return *change;
    return std::nullopt;
}

QVariant Defaults::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    if (writers_ == Writers::thisProcess) return values_.value(key);
    if (const std::optional<QVariant> change = unwrittenChange(key)) return *change;
    return sharedValues().value(key);
}

void Defaults::setValue(const QString& key, const QVariant& value) {
    std::unique_lock lock(mutex_);
    if (writers_ == Writers::thisProcess) {
        if (value.isValid())
            values_.insert(key, value);
        else
            values_.remove(key);
    }
    changes_.insert(key, value);
    queueWrite(lock);
}

void Defaults::queueWrite(std::unique_lock<std::mutex>& lock) {
    if (writeQueued_) return;
    writeQueued_ = true;
    lock.unlock();
    queue_([this] { writeChanges(); });
    lock.lock();
}

void Defaults::writeChanges() {
    QVariantMap values;
    {
        std::lock_guard lock(mutex_);
        writeQueued_ = false;
        writeRunning_ = true;
        writing_ = std::exchange(changes_, {});
        if (writers_ == Writers::thisProcess) values = values_;
    }
    bool written = false;
    if (writers_ == Writers::thisProcess) {
        written = writeValues(filePath_, values);
    } else if (const FileDescriptor lock = lockWritesIn(QFileInfo(filePath_).absolutePath());
               const std::optional<QVariantMap> stored = readValues(filePath_)) {
        // Only this process's changes: the other writers' keys stay as they are in the file.
        values = *stored;
        for (auto change = writing_.cbegin(); change != writing_.cend(); ++change) {
            if (change->isValid())
                values.insert(change.key(), *change);
            else
                values.remove(change.key());
        }
        written = writeValues(filePath_, values);
    }
    std::lock_guard lock(mutex_);
    if (!written) {
        qCWarning(defaultsLog) << "could not write the settings to" << filePath_
                               << "- they are kept in memory and written with the next change";
        // Newer changes made meanwhile win over the ones that failed.
        for (auto change = writing_.cbegin(); change != writing_.cend(); ++change)
            if (!changes_.contains(change.key())) changes_.insert(change.key(), *change);
    }
    writing_.clear();
    writeRunning_ = false;
    readStamp_.reset(); // the next read of a shared file reads this write back
    written_.notify_all();
}

bool Defaults::flush(QDeadlineTimer deadline) {
    std::unique_lock lock(mutex_);
    const auto idle = [this] { return !writeQueued_ && !writeRunning_; };
    const auto waitUntilIdle = [&] {
        if (deadline.isForever()) {
            written_.wait(lock, idle);
            return true;
        }
        return written_.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()), idle);
    };
    if (!waitUntilIdle()) return false;
    if (changes_.isEmpty()) return true;
    // What a failed write left: one more try.
    queueWrite(lock);
    return waitUntilIdle() && changes_.isEmpty();
}

bool Defaults::contains(const QString& key) const {
    return value(key).isValid();
}

void Defaults::remove(const QString& key) {
    setValue(key, QVariant());
}

QStringList Defaults::keys() const {
    std::lock_guard lock(mutex_);
    if (writers_ == Writers::thisProcess) return values_.keys();
    QVariantMap values = sharedValues();
    for (const QVariantMap& changes : {writing_, changes_}) {
        for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
            if (change->isValid())
                values.insert(change.key(), *change);
            else
                values.remove(change.key());
        }
    }
    return values.keys();
}

bool Defaults::copyValue(const Defaults& source, const QString& key) {
    const QVariant value = source.value(key);
    if (!value.isValid()) return false;
    setValue(key, value);
    return true;
}

std::optional<bool> Defaults::boolean(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::Bool) return std::nullopt;
    return v.toBool();
}

std::optional<QString> Defaults::string(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

std::optional<double> Defaults::number(const QString& key) const {
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
        return v.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<qint64> Defaults::integer(const QString& key) const {
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return v.toLongLong();
    case QMetaType::Double:
        if (v.toDouble() == double(qint64(v.toDouble()))) return qint64(v.toDouble());
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> Defaults::data(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QByteArray) return std::nullopt;
    return v.toByteArray();
}

std::optional<QStringList> Defaults::stringList(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QStringList) return std::nullopt;
    return v.toStringList();
}

void Defaults::setBoolean(const QString& key, bool value) {
    setValue(key, value);
}
void Defaults::setString(const QString& key, const QString& value) {
    setValue(key, value);
}
void Defaults::setNumber(const QString& key, double value) {
    setValue(key, value);
}
void Defaults::setInteger(const QString& key, qint64 value) {
    setValue(key, value);
}
void Defaults::setData(const QString& key, const QByteArray& value) {
    setValue(key, value);
}
void Defaults::setStringList(const QString& key, const QStringList& value) {
    setValue(key, value);
}

} // namespace lark
