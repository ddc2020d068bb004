#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <sys/mount.h>

namespace lark::test {

// A small ext2 file system served through FUSE by fuse2fs at `folder`: one that can't exchange two
// folders in one step (RENAME_EXCHANGE), as some network and FUSE file systems. Needs fuse2fs and the
// right to mount (the tests run as root); available() says whether it worked, so a test can skip
// where it didn't.
class NoExchangeMount {
public:
    NoExchangeMount(const QString& folder, const QString& image)
        : folder_(folder.toLocal8Bit()) {
        if (!run("mke2fs", {"-q", "-t", "ext2", "-F", image, "8M"})) return;
        mounted_ = run("fuse2fs", {image, folder, "-o", "fakeroot"});
        available_ = mounted_ && QFileInfo(folder + "/lost+found").isDir();
    }
    ~NoExchangeMount() {
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    }
    NoExchangeMount(const NoExchangeMount&) = delete;
    NoExchangeMount& operator=(const NoExchangeMount&) = delete;

    bool available() const { return available_; }

private:
    static bool run(const QString& name, const QStringList& arguments) {
        // mke2fs is in /usr/sbin, which a user's PATH may lack.
        QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) program = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"});
        if (program.isEmpty()) return false;
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QByteArray folder_;
    bool mounted_ = false;
    bool available_ = false;
};

} // namespace lark::test
