#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Removes what interrupted updates and moves left behind: the entries of a folder whose names begin
// with one of the given prefixes (compared with case). A link is unlinked, never followed; a folder
// is removed with everything in it.
namespace lark::LeftoverSweep {

struct Place {
    QString folder;
    QStringList prefixes;
};

// Returns the paths removed, in order; what can't be listed or removed is passed over.
QStringList sweep(const QList<Place>& places);

} // namespace lark::LeftoverSweep
