#pragma once

#include <QUrl>

namespace lark {

// The desktop's opener for web and mail addresses: the user's browser or mail program. Nothing else
// is ever handed to it, so a link in a page or a provider's text cannot start a program. Main thread
// only.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // False, without opening anything, for an address that is not openable; false too when the
    // desktop could not open it.
    virtual bool open(const QUrl& url) = 0;

    // A valid http, https or mailto address.
    static bool isOpenable(const QUrl& url) {
        const QString scheme = url.scheme();
        return url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto");
    }
};

} // namespace lark
