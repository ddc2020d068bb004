#pragma once

#include "app/platform/DesktopOpener.h"

#include <QStringList>

namespace lark::test {

// Records every address it was handed, openable or not, so a test sees what reached the desktop;
// only what the real opener would open counts as opened.
class FakeDesktopOpener final : public DesktopOpener {
public:
    bool openURL(const QUrl& url) override {
        opened << url.toString();
        return isOpenable(url);
    }
    void revealFile(const QString& path) override { revealed << path; }

    QStringList opened;
    QStringList revealed;
};

} // namespace lark::test
