#pragma once

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lark::test {

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
    TempFolder() { EXPECT_TRUE(dir_.isValid()); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace lark::test

#include <sys/stat.h>

namespace lark::test {

// The permission bits of a file or folder, as in `ls -l` (0600, 0700, ...).
inline unsigned unixMode(const QString& path) {
    struct stat info {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

} // namespace lark::test
