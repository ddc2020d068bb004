#pragma once

#include "kit/storage/RawValues.h"

#include <QString>
#include <QUrl>

// Where a link in the user guide may lead. Web and mail addresses leave for the desktop's programs;
// inside the window only the guide's own pages and anchors; everything else is refused.
namespace lark::UserGuideLinks {

enum class Decision { showInside, scrollToAnchor, openOutside, refuse };

struct Verdict {
    Decision decision = Decision::refuse;
    // The resolved address to show or open; for scrollToAnchor only the fragment counts.
    QUrl url;
};

// Decides for `link` as written in the page `currentPage` (a file address inside the guide). A file
// counts as the guide's only when its real path, after ".." and symbolic links, lies under the real
// path of `guideFolder`.
Verdict decide(const QUrl& link, const QUrl& currentPage, const QString& guideFolder);

// Whether the file at `path` exists and really lies under `guideFolder`.
bool isInsideGuide(const QString& path, const QString& guideFolder);

} // namespace lark::UserGuideLinks

namespace lark {
template <> struct RawValues<UserGuideLinks::Decision> {
    static constexpr std::pair<UserGuideLinks::Decision, std::string_view> table[] = {
        {UserGuideLinks::Decision::showInside, "showInside"},
        {UserGuideLinks::Decision::scrollToAnchor, "scrollToAnchor"},
        {UserGuideLinks::Decision::openOutside, "openOutside"},
        {UserGuideLinks::Decision::refuse, "refuse"},
    };
};
} // namespace lark
