#pragma once

#include <QString>
#include <QUrl>

namespace lark {

// The desktop's opener: web and mail addresses go to the user's browser or mail program, files are
// shown in the file manager. No other address is ever handed on, so a link in a page or a provider's
// text cannot start a program. Main thread only.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;

    // Only http, https and mailto addresses are opened; false, without opening anything, for any
    // other, and false too when the desktop could not open it.
    virtual bool openURL(const QUrl& url) = 0;
    // Shows the file selected in a window of the file manager.
    virtual void revealFile(const QString& path) = 0;

    // A valid http, https or mailto address.
    static bool isOpenable(const QUrl& url) {
        const QString scheme = url.scheme();
        return url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto");
    }
};

} // namespace lark
