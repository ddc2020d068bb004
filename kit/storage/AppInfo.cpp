/*
 * Turns the build's JSON description into the strings and the number that identify the running
 * program. The first buildInfo() call finds and decodes the file, and later calls return that same
 * map. The accessors read only the map they are given, so each settles for itself what a missing
 * key becomes.
 */
#include "kit/storage/AppInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace lark::AppInfo {

namespace {
const QString legalName = QStringLiteral("Wordlark");

// A key that is present with an empty value gives that empty text, not "?".
QString text(const BuildInfo& info, const QString& key) {
    return info.contains(key) ? info.value(key) : QStringLiteral("?");
}

BuildInfo load() {
    QStringList candidates;
    // applicationDirPath() needs the application object; a first call made before it exists skips
    // the installed paths, and that result stays for the whole run.
    if (QCoreApplication::instance()) {
        const QString executableFolder = QCoreApplication::applicationDirPath();
        candidates << executableFolder + "/../share/wordlark/build-info.json"
                   << executableFolder + "/build-info.json";
    }
    candidates << QStringLiteral(WORDLARK_BUILD_INFO);
    for (const QString& path : candidates) {
        QFile file(path);
        // The first file that opens decides, even when it decodes to an empty map.
        if (file.open(QIODevice::ReadOnly)) return decodeBuildInfo(file.readAll());
    }
    return {};
}
} // namespace

BuildInfo decodeBuildInfo(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return {};
    BuildInfo info;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value that is not text discards the entries already read: {"build": 27} gives an
        // empty map.
        if (!it.value().isString()) return {};
        info.insert(it.key(), it.value().toString());
    }
    return info;
}

const BuildInfo& buildInfo() {
    static const BuildInfo info = load();
    return info;
}

QString identifier(const BuildInfo& info) {
    return info.value("identifier");
}

qint64 buildNumber(const BuildInfo& info) {
    const QString text = info.value("build");
    // A sign and digits, nothing else (toLongLong alone would let blanks through).
    const qsizetype digitsFrom = text.startsWith('+') || text.startsWith('-') ? 1 : 0;
    if (text.size() == digitsFrom) return 0;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return 0;
    // Digits alone can still overflow: 9223372036854775808 is one past the largest qint64, so ok
    // turns false and the result is 0.
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? number : 0;
}

QString shortVersion(const BuildInfo& info) {
    return text(info, "version");
}

QString version(const BuildInfo& info) {
    return shortVersion(info) + " (" + text(info, "build") + ")";
}

QString commit(const BuildInfo& info) {
    const QString sha = info.value("sha");
    return sha.isEmpty() ? QStringLiteral("unknown") : sha;
}

QString summary(const BuildInfo& info) {
    return "Version " + version(info) + QString::fromUtf8(" \u00B7 ") + commit(info);
}

QString tagline() {
    return QStringLiteral("Dictate anywhere. Your words, with the speech model of your choice.");
}

const QUrl& site() {
    static const QUrl url(QStringLiteral("https://wordlark.app"), QUrl::StrictMode);
    return url;
}

QString copyright(const QDate& today) {
    return QString::fromUtf8("\u00A9 ") + QString::number(today.year()) + " " + legalName;
}

} // namespace lark::AppInfo
