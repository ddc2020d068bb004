/*
 * Sorts a link into one of four outcomes, without opening or loading anything itself. decide()
 * resolves the link against the current page, tries the desktop's programs first, then the guide's
 * folder by way of isInsideGuide, and refuses what is left.
 */
#include "app/windows/UserGuideLinks.h"

#include "app/platform/DesktopOpener.h"

#include <QFileInfo>

namespace lark::UserGuideLinks {

bool isInsideGuide(const QString& path, const QString& guideFolder) {
    if (path.isEmpty() || guideFolder.isEmpty()) return false;
    // canonicalFilePath resolves ".." and every symbolic link, and is empty for what does not exist.
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString folder = QFileInfo(guideFolder).canonicalFilePath();
    if (real.isEmpty() || folder.isEmpty()) return false;
    // The added slash keeps a sibling folder out: with the folder "/guide", "/guide-old/a.html"
    // fails and "/guide/a.html" passes. A subfolder of the guide is refused too, as it is no file.
    return real.startsWith(folder + QLatin1Char('/')) && QFileInfo(real).isFile();
}

Verdict decide(const QUrl& link, const QUrl& currentPage, const QString& guideFolder) {
    if (!link.isValid()) return {Decision::refuse, link};
    // "#part" alone stays on the page being read.
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment() && !link.hasQuery())
        return {Decision::scrollToAnchor, link};

    const QUrl resolved = link.isRelative() ? currentPage.resolved(link) : link;
    if (DesktopOpener::isOpenable(resolved)) return {Decision::openOutside, resolved};
    if (resolved.scheme() == u"file" && !resolved.hasQuery() && resolved.host().isEmpty() &&
        isInsideGuide(resolved.toLocalFile(), guideFolder))
        return {Decision::showInside, resolved};
    return {Decision::refuse, resolved};
}

} // namespace lark::UserGuideLinks
