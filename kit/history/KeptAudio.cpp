/*
 * Keeps dictation recordings as one WAV file per id in a single folder. A take passes from keep()
 * through an atomic write to prune(), which trims the folder by modification time. No index is
 * held in memory: lookups, removals and pruning go by the files on disk. The only shared state is
 * the folder override, guarded by a mutex.
 */
#include "kit/history/KeptAudio.h"

#include "kit/storage/AtomicFile.h"
#include "kit/storage/FileRemoval.h"
#include "kit/storage/JsonCoding.h"
#include "kit/storage/LarkPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace lark::KeptAudio {

namespace {
std::mutex overrideMutex;
std::optional<QString> overrideFolder;

QString fileOf(const QUuid& id) {
    return directory() + "/" + JsonCoding::uuidText(id) + ".wav";
}
} // namespace

QString directory() {
    {
        // The lock covers just the copy of the override, so the default path is worked out without
        // holding it.
        std::lock_guard lock(overrideMutex);
        if (overrideFolder) return *overrideFolder;
    }
    return LarkPaths::appSupport() + "/recent-audio";
}

void setDirectoryOverride(const std::optional<QString>& folder) {
    std::lock_guard lock(overrideMutex);
    overrideFolder = folder;
}

bool isEnabled(const Defaults& defaults) {
    // A setting that was never stored counts as off.
    return defaults.boolean(enabledKey).value_or(false);
}

void keep(const Defaults& defaults, const Source& source, const QUuid& id) {
    if (!isEnabled(defaults)) return;
    QByteArray bytes;
    if (const auto* data = std::get_if<QByteArray>(&source)) {
        bytes = *data;
    } else {
        AtomicFile::Contents take = AtomicFile::readContents(std::get<FileSource>(source).path);
        // A take that can't be read ends here, before anything is written or pruned, so the files
        // already kept stay.
        if (take.outcome != AtomicFile::Contents::Outcome::read) return;
        bytes = std::move(take.bytes);
    }
    if (!AtomicFile::write(fileOf(id), bytes)) return;
    prune();
}

std::optional<QString> url(const QUuid& id) {
    const QString path = fileOf(id);
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return path;
}

void remove(const QSet<QUuid>& ids) {
    removeIf([&ids](const QUuid& id) { return ids.contains(id); });
}

void removeIf(const std::function<bool(const QUuid& id)>& isGone) {
    const QDir folder(directory());
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.suffix() != "wav") continue;
        // A WAV file whose name is not an id is left alone here, though prune() still counts it.
        const std::optional<QUuid> id = JsonCoding::decodeUuid(info.completeBaseName());
        if (id && isGone(*id)) QFile::remove(info.absoluteFilePath());
    }
}

void removeAll() {
    FileRemoval::removeTree(directory());
}

void prune() {
    AtomicFile::sweepTemporaries(directory(), [](const QString& name) { return name.endsWith(".wav"); });
    QFileInfoList files;
    for (const QFileInfo& info :
         QDir(directory()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (info.suffix() == "wav") files << info;
    // Newest first; files with equal times keep the order of the listing.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() > b.lastModified();
    });
    // With seven files, indexes 5 and 6 go; with five or fewer the loop does not run.
    for (qsizetype i = maxCount; i < files.size(); ++i)
        QFile::remove(files[i].absoluteFilePath());
}

} // namespace lark::KeptAudio
