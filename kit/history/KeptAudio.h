#pragma once

#include "kit/storage/Defaults.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

// The takes of the most recent dictations, kept on disk while the user asks for it so the main window
// can play them back: one WAV file per history entry, named after its id, the newest five kept.
namespace lark::KeptAudio {

inline const QString enabledKey = QStringLiteral("lark.debug.keepAudio");
inline constexpr int maxCount = 5;

// The audio to keep: the bytes of a WAV image, or a WAV file whose bytes are copied.
struct FileSource {
    QString path;
};
using Source = std::variant<QByteArray, FileSource>;

// The override when one is set, else "recent-audio" in the product folder.
QString directory();
// Points directory() somewhere else; nothing restores the default.
void setDirectoryOverride(const std::optional<QString>& folder);

bool isEnabled(const Defaults& defaults);

// Saves the take under the entry's id when keeping is on, then keeps only the newest files.
void keep(const Defaults& defaults, const Source& source, const QUuid& id);
// The id's file when it exists.
std::optional<QString> url(const QUuid& id);
void remove(const QSet<QUuid>& ids);
// Removes the kept audio of every id that `isGone` accepts: a look at the few files kept, however many
// ids it would accept (a history's deletions run into the thousands).
void removeIf(const std::function<bool(const QUuid& id)>& isGone);
// Removes the folder with its files; a folder that is a symbolic link is unlinked, its target kept.
void removeAll();
// Keeps the newest files and removes what interrupted writes left.
void prune();

} // namespace lark::KeptAudio
