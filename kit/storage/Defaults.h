#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

namespace lark {

// The user's settings and small state records: a JSON file read and written through QSettings, in
// which each value keeps its type (a Boolean stays a Boolean, data stays data). Safe to use from
// any thread; every change is written through to the file at once.
class Defaults {
public:
    // Who writes the file. Reads of a file that other processes write too look at the file first and
    // read it again when it changed on disk, so they see the other processes' latest writes; a file
    // only this process writes is answered from memory.
    enum class Writers { thisProcess, severalProcesses };

    explicit Defaults(const QString& filePath, Writers writers = Writers::thisProcess);
    ~Defaults();

    // $XDG_CONFIG_HOME/Wordlark/defaults.json
    static QString standardFilePath();

    QString filePath() const;

    bool contains(const QString& key) const;
    void remove(const QString& key);
    // The keys that hold a value.
    QStringList keys() const;
    // Stores the value that `source` holds under `key`, unchanged whatever its type; false when it holds
    // none.
    bool copyValue(const Defaults& source, const QString& key);

    // Each getter answers nothing when the key is missing or holds a value of another type.
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;

    void setBoolean(const QString& key, bool value);
    void setString(const QString& key, const QString& value);
    void setNumber(const QString& key, double value);
    void setInteger(const QString& key, qint64 value);
    void setData(const QString& key, const QByteArray& value);
    void setStringList(const QString& key, const QStringList& value);

private:
    // What the file system tells of the file without reading it.
    struct FileStamp {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };

    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    // With the mutex held: the shared file's values, read again when the file may have changed.
    // QSettings cannot serve here: it keeps a file it has read while its size and time in whole
    // milliseconds stay the same, however its content changed.
    const QVariantMap& sharedValues() const;

    const Writers writers_;
    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    // A shared file's values as last read, and the file as it was then; no stamp when the next read
    // must read the file regardless.
    mutable QVariantMap sharedValues_;
    mutable std::optional<FileStamp> readStamp_;
};

} // namespace lark
