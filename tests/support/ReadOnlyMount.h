#pragma once

#include <QString>

#include <functional>

#include <sys/mount.h>

namespace lark::test {

// A small tmpfs at `folder`, filled by `fill` and then remounted read-only: removable media as a
// program on it sees them. Needs the right to mount (the tests run as root); available() says
// whether it worked, so a test can skip where it didn't.
class ReadOnlyMount {
public:
    ReadOnlyMount(const QString& folder, const std::function<void(const QString&)>& fill)
        : folder_(folder.toLocal8Bit()) {
        if (::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m,mode=0755") != 0)
            return;
        mounted_ = true;
        fill(folder);
        available_ = ::mount(nullptr, folder_.constData(), nullptr,
                             MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }
    ~ReadOnlyMount() {
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool available() const { return available_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
    bool available_ = false;
};

} // namespace lark::test
