/*
 * Keeps the list of disabled applications together with a set of their identifiers for quick
 * lookup. add() and remove() edit a copy of the list and pass it to setApps(), the one place after
 * construction where list, set and stored value change together.
 */
#include "app/controller/DisabledAppsStore.h"

#include "app/controller/InstalledApplications.h"
#include "kit/storage/Defaults.h"

#include <QCollator>

#include <algorithm>

namespace lark {

DisabledAppsStore::DisabledAppsStore(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , defaults_(defaults) {
    // Loading neither writes nor signals, so an undecodable value stays stored.
    if (const std::optional<QByteArray> stored = defaults_.data(defaultsKey))
        apps_ = decodeDisabledApps(*stored).value_or(QList<DisabledApp>());
    for (const DisabledApp& app : apps_)
        bundleIDs_.insert(app.bundleID);
}

void DisabledAppsStore::setApps(QList<DisabledApp> apps) {
    apps_ = std::move(apps);
    bundleIDs_.clear();
    for (const DisabledApp& app : apps_)
        bundleIDs_.insert(app.bundleID);
    defaults_.setData(defaultsKey, encodeDisabledApps(apps_));
    // Emitted last, so receivers already see the new list and set, and even when the list is
    // unchanged.
    emit appsChanged();
}

void DisabledAppsStore::add(const QString& desktopFilePath) {
    const std::optional<InstalledApplication> application = InstalledApplications::read(desktopFilePath);
    if (!application) return;
    const QString bundleID = application->bundleID();
    QList<DisabledApp> apps = apps_;
    const auto listed = std::find_if(apps.begin(), apps.end(),
                                     [&](const DisabledApp& app) { return app.bundleID == bundleID; });
    // A refreshed name does not trigger a sort, so the entry may stand out of alphabetical order
    // until another application is added.
    if (listed != apps.end()) {
        listed->name = application->name;
        setApps(std::move(apps));
        return;
    }
    apps.append({bundleID, application->name});
    // The user's locale orders the names; letter case does not, and equal names keep their order.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(), [&](const DisabledApp& a, const DisabledApp& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    setApps(std::move(apps));
}

void DisabledAppsStore::remove(const QString& bundleID) {
    QList<DisabledApp> apps = apps_;
    // Removes duplicates of the identifier too, which a stored or directly set list may contain.
    apps.removeIf([&](const DisabledApp& app) { return app.bundleID == bundleID; });
    setApps(std::move(apps));
}

} // namespace lark
