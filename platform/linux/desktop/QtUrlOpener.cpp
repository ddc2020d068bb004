/*
 * Hands an address to the desktop only after isOpenable accepts it.
 */
#include "platform/linux/desktop/QtUrlOpener.h"

#include <QDesktopServices>

namespace lark {

bool QtUrlOpener::open(const QUrl& url) {
    if (!isOpenable(url)) return false;
    return QDesktopServices::openUrl(url);
}

} // namespace lark
