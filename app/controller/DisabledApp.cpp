/*
 * Turns the list of disabled applications into compact JSON and back; decoding is all or nothing,
 * so one malformed element rejects the whole list.
 */
#include "app/controller/DisabledApp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lark {

QByteArray encodeDisabledApps(const QList<DisabledApp>& apps) {
    QJsonArray array;
    for (const DisabledApp& app : apps)
        array.append(QJsonObject{{"bundleID", app.bundleID}, {"name", app.name}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<DisabledApp>> decodeDisabledApps(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<DisabledApp> apps;
    for (const QJsonValue& value : document.array()) {
        // A value that is no object converts to an empty one, so the lookups are harmless before
        // the check below.
        const QJsonObject object = value.toObject();
        const QJsonValue bundleID = object.value("bundleID");
        const QJsonValue name = object.value("name");
        if (!value.isObject() || !bundleID.isString() || !name.isString()) return std::nullopt;
        apps.append({bundleID.toString(), name.toString()});
    }
    // An empty array gives an empty list, which callers can tell from the nothing of a failed
    // decode.
    return apps;
}

} // namespace lark
