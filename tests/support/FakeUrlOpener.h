#pragma once

#include "app/platform/UrlOpener.h"

#include <QStringList>

namespace lark::test {

// Records every address it was handed, openable or not, so a test sees what reached the desktop.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened << url.toString();
        return isOpenable(url);
    }

    QStringList opened;
};

} // namespace lark::test
