#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lark::test {

// What can stand where a stored file belongs without being a file this program could have written.
enum class Unusable { fifo, sparseFile, linkToDevice, folder };

struct UnusableCase {
    const char* name;
    Unusable kind;
};

inline void PrintTo(const UnusableCase& unusable, std::ostream* out) {
    *out << unusable.name;
}

// Each kind once, named for failure messages and parameterised test names.
inline const std::vector<UnusableCase>& unusableCases() {
    static const std::vector<UnusableCase> cases = {
        {"Fifo", Unusable::fifo},
        {"SparseFileOf4GiB", Unusable::sparseFile},
        {"LinkToDevZero", Unusable::linkToDevice},
        {"Folder", Unusable::folder},
    };
    return cases;
}

// Puts `kind` at `path` (its folder is created); false when it could not.
inline bool makeUnusable(const QString& path, Unusable kind) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Unusable::fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Unusable::sparseFile: {
        // Takes no room on the disk, and reads as 4 GiB of zeros.
        const int file = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file < 0) return false;
        const bool grown = ::ftruncate(file, off_t(4) * 1024 * 1024 * 1024) == 0;
        return ::close(file) == 0 && grown;
    }
    case Unusable::linkToDevice:
        return ::symlink("/dev/zero", name.constData()) == 0;
    case Unusable::folder:
        return QDir().mkdir(path);
    }
    return false;
}

// The names under which `path` was set aside, in its folder.
inline QStringList setAsideNames(const QString& path) {
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + ".unreadable-*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
}

} // namespace lark::test
