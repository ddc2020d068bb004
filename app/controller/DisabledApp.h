#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace lark {

// An application in which the dictation key is ignored. `bundleID` is its identity: the desktop
// entry's StartupWMClass, else its desktop-file id without ".desktop".
struct DisabledApp {
    QString bundleID;
    QString name;

    bool operator==(const DisabledApp&) const = default;
};

// A JSON array of {"bundleID", "name"} objects, in list order.
QByteArray encodeDisabledApps(const QList<DisabledApp>& apps);
// Nothing when the JSON is not such an array or any element lacks a text field.
std::optional<QList<DisabledApp>> decodeDisabledApps(const QByteArray& json);

} // namespace lark

Q_DECLARE_METATYPE(lark::DisabledApp)
