#pragma once

#include "app/platform/DesktopOpener.h"

#include <QStringList>

namespace lark::test {

// Records each call as a line: "open <address>" (only for addresses the real opener would open) and
// "reveal <path>".
class FakeDesktopOpener final : public DesktopOpener {
public:
    bool openURL(const QUrl& url) override {
        if (!isOpenable(url)) return false;
        calls << "open " + url.toString();
        return true;
    }
    void revealFile(const QString& path) override { calls << "reveal " + path; }

    QStringList calls;
};

} // namespace lark::test
