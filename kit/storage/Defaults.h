#pragma once

#include "kit/storage/StoreThread.h"

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace lark {

// The user's settings and small state records: a JSON file in the format registered with QSettings,
// in which each value keeps its type (a Boolean stays a Boolean, data stays data). Safe to use from
// any thread. A change is seen by every read at once and reaches the file on a writer thread, never
// on the caller's: changes made while a write is waiting go to the disk together in one write, in the
// order they were made. A write that fails is logged; the values stay in memory and go with the next
// write.
class Defaults {
public:
    // Who writes the file. Reads of a file that other processes write too look at the file first and
    // read it again when it changed on disk, so they see the other processes' latest writes (and this
    // process's changes still on their way); its writes change only the keys this process changed. A
    // file only this process writes is answered from memory.
    enum class Writers { thisProcess, severalProcesses };

    // Runs each write of the file, a self-contained step, after the ones handed over before it, and
    // never at once on the calling thread. By default: a thread of the defaults' own.
    using WriteQueue = std::function<void(std::function<void()> write)>;

    explicit Defaults(const QString& filePath, Writers writers = Writers::thisProcess, WriteQueue queue = {});
    // Finishes the writes still to come.
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The name of the defaults' own writer thread.
    static constexpr const char* writerThreadName = "wl-settings";

    // Waits until every change made so far has been written (a change whose write failed gets one more
    // try); false when some were still unwritten by `deadline`. Callable from any thread; the quit
    // calls it with what is left of its time.
    bool flush(QDeadlineTimer deadline = QDeadlineTimer::Forever);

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
    // With the mutex held: the value this process changed `key` to and has not yet seen written; an
    // invalid QVariant for a removal; nothing when there is no such change.
    std::optional<QVariant> unwrittenChange(const QString& key) const;
    // With the mutex held: hands a write to the queue unless one is waiting there already.
    void queueWrite(std::unique_lock<std::mutex>& lock);
    // On the writer: writes what changed since the last write.
    void writeChanges();
    // With the mutex held: the shared file's values, read again when the file may have changed.
    // QSettings cannot serve here: it keeps a file it has read while its size and time in whole
    // milliseconds stay the same, however its content changed.
    const QVariantMap& sharedValues() const;

    const QString filePath_;
    const Writers writers_;
    mutable std::mutex mutex_;
    std::condition_variable written_;
    // This process's file: every value.
    QVariantMap values_;
    // Changes not yet handed to a write, and those of the write under way (key -> value; an invalid
    // value is a removal).
    QVariantMap changes_;
    QVariantMap writing_;
    bool writeQueued_ = false;
    bool writeRunning_ = false;
    // A shared file's values as last read, and the file as it was then; no stamp when the next read
    // must read the file regardless.
    mutable QVariantMap sharedValues_;
    mutable std::optional<FileStamp> readStamp_;
    WriteQueue queue_;
    // Last: it goes first, finishing its writes while everything they use is still there.
    std::optional<StoreThread> writer_;
};

} // namespace lark
