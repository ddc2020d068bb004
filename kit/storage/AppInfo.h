#pragma once

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>
#include <QUrl>

// The strings that identify the running build to the user and to the update server. Identifier,
// version, build number and commit come from build-info.json, written when the program is built.
namespace lark::AppInfo {

using BuildInfo = QMap<QString, QString>;

// The decoded build-info.json: an object of texts; anything else gives an empty map.
BuildInfo decodeBuildInfo(const QByteArray& json);
// build-info.json beside the installed program, else the build tree's; read once.
const BuildInfo& buildInfo();

// "identifier" of the build information (the product's identifier, which an update must share), or
// empty.
QString identifier(const BuildInfo& info = buildInfo());
// "build" of the build information as a whole number; 0 when missing or not a whole number.
qint64 buildNumber(const BuildInfo& info = buildInfo());
// "version" of the build information, or "?".
QString shortVersion(const BuildInfo& info = buildInfo());
// The short version, " (", the build number or "?", ")": 1.4 (27).
QString version(const BuildInfo& info = buildInfo());
// "sha" when present and not empty, else "unknown".
QString commit(const BuildInfo& info = buildInfo());
// "Version 1.4 (27) · 0a1b2c..."
QString summary(const BuildInfo& info = buildInfo());

QString tagline();
const QUrl& site();
// "© 2026 " and the legal name.
QString copyright(const QDate& today = QDate::currentDate());

} // namespace lark::AppInfo
