#pragma once

#include "app/platform/UrlOpener.h"

namespace lark {

// Openable addresses go through Qt's desktop services (xdg-open's choice of browser or mail
// program); every other address is refused before it gets there.
class QtUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace lark
