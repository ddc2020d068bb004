#include "kit/storage/Defaults.h"

#include "kit/storage/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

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

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty()) return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat() {
    static const QSettings::Format format = QSettings::registerFormat("json", readJson, writeJson);
    return format;
}

// A file that exists but is not a JSON object would be replaced by the next write: move it aside first.
void setAsideIfUnreadable(const QString& path) {
    const std::optional<QByteArray> bytes = AtomicFile::read(path);
    if (!bytes || bytes->trimmed().isEmpty()) return;
    if (!QJsonDocument::fromJson(*bytes).isObject()) AtomicFile::setAside(path);
}

// A file changed again within one tick of the file system's clock can keep its size and time: a look
// taken this soon after the file's last change is not trusted, and the next read reads the file again.
constexpr qint64 settleMilliseconds = 2000;

} // namespace

Defaults::Defaults(const QString& filePath, Writers writers)
    : writers_(writers) {
    // Another writer of a shared file may be in the middle of a write: its temporary is not ours.
    if (writers_ == Writers::thisProcess) AtomicFile::sweepTemporaries(filePath);
    setAsideIfUnreadable(filePath);
    settings_ = std::make_unique<QSettings>(filePath, jsonFormat());
}

Defaults::~Defaults() = default;

QString Defaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Wordlark/defaults.json";
}

QString Defaults::filePath() const {
    return settings_->fileName();
}

const QVariantMap& Defaults::sharedValues() const {
    const QString path = settings_->fileName();
    const QFileInfo info(path);
    const FileStamp stamp{info.exists(), info.size(), info.lastModified()};
    if (readStamp_ == stamp) return sharedValues_;
    // The stamp is taken before the read: a write in between makes the next look read again.
    QVariantMap values;
    QFile file(path);
    const bool read = !stamp.exists || (file.open(QIODevice::ReadOnly) && readJson(file, values));
    sharedValues_ = read ? values : QVariantMap();
    const bool settled =
        !stamp.exists || stamp.modified.msecsTo(QDateTime::currentDateTime()) >= settleMilliseconds;
    readStamp_ = read && settled ? std::optional(stamp) : std::nullopt;
    return sharedValues_;
}

QVariant Defaults::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    if (writers_ == Writers::severalProcesses) return sharedValues().value(key);
    return settings_->value(key);
}

void Defaults::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    AtomicFile::ensureFolder(QFileInfo(settings_->fileName()).absolutePath());
    if (value.isValid())
        settings_->setValue(key, value);
    else
        settings_->remove(key);
    settings_->sync();
    QFile::setPermissions(settings_->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    readStamp_.reset(); // the next read of a shared file reads this write back
}

bool Defaults::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    if (writers_ == Writers::severalProcesses) return sharedValues().contains(key);
    return settings_->contains(key);
}

void Defaults::remove(const QString& key) {
    setValue(key, QVariant());
}

QStringList Defaults::keys() const {
    std::lock_guard lock(mutex_);
    return settings_->allKeys();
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
