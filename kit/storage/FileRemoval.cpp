#include "kit/storage/FileRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lark::FileRemoval {

// Not QDir::removeRecursively: given a link to a folder, it empties the target and removes it by its
// canonical path.
bool removeTree(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) return QFile::remove(path);
    if (!info.exists()) return true;
    if (!info.isDir()) return QFile::remove(path);
    bool emptied = true;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        emptied = removeTree(entry.filePath()) && emptied;
    return emptied && QDir().rmdir(path);
}

} // namespace lark::FileRemoval
