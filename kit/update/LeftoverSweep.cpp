/*
 * Goes through the given folders in order, removes the entries whose names match a prefix and
 * reports the paths for which removeTree() returned true.
 */
#include "kit/update/LeftoverSweep.h"

#include "kit/storage/FileRemoval.h"

#include <QDir>

#include <algorithm>

namespace lark::LeftoverSweep {

QStringList sweep(const QList<Place>& places) {
    QStringList removed;
    for (const Place& place : places) {
        const QDir folder(place.folder);
        const QStringList names = folder.entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            // An empty prefix would match every name in the folder, whereas an empty list of
            // prefixes matches none.
            const bool matches = std::any_of(place.prefixes.begin(), place.prefixes.end(),
                                             [&](const QString& prefix) { return name.startsWith(prefix); });
            const QString path = folder.filePath(name);
            if (matches && FileRemoval::removeTree(path)) removed << path;
        }
    }
    return removed;
}

} // namespace lark::LeftoverSweep
