#pragma once

#include <QByteArray>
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
    explicit Defaults(const QString& filePath);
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
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace lark
