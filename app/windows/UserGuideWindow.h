#pragma once

#include "app/platform/DesktopOpener.h"

#include <QAccessible>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace lark {

// The guide's pages in a text browser that reads nothing from outside the guide's folder.
class UserGuideBrowser : public QTextBrowser {
    Q_OBJECT

public:
    UserGuideBrowser(QString guideFolder, std::function<void(const QString&)> log, QWidget* parent = nullptr);
    ~UserGuideBrowser() override;

    QVariant loadResource(int type, const QUrl& name) override;

    // The link the keyboard is on, as a screen reader is told of it: its text and its address as the
    // page has it. Nothing while no link has the keyboard.
    struct FocusedLink {
        QString text;
        QUrl url;
    };
    std::optional<FocusedLink> focusedLink() const;
    // That link chosen, as Return chooses it: anchorClicked.
    void activateFocusedLink();
    // The accessible element last reported to screen readers as the focus: that link. Null while none
    // is.
    QAccessibleInterface* announcedLink() const;

    // The page's links in reading order, each as one element (a link whose text changes style is
    // still one link).
    struct PageLink {
        QString text;
        QUrl url;
        int start = 0; // the link's characters in the document
        int end = 0;
    };
    const QList<PageLink>& pageLinks() const;
    // The accessible element of the page's link `at`, a child of the page's view, made once per page
    // shown; null past the last link.
    QAccessibleInterface* linkElement(int at) const;
    // The keyboard put on the page's link `at` and that link chosen, as a screen reader's press does.
    void activateLink(int at);

protected:
    // Tab moves between the page's links by selecting each: the one selected is announced to screen
    // readers as the focus, which the document's own interface does not tell.
    bool event(QEvent* event) override;

private:
    void announceFocusedLink();
    void forgetLinks();

    QString guideFolder_;
    std::function<void(const QString&)> log_;
    QAccessibleInterface* announced_ = nullptr;    // one of linkElements_
    mutable std::optional<QList<PageLink>> links_; // made on first use after the page changes
    mutable std::vector<QAccessible::Id> linkElements_;
};

// The user guide: the pages of the guide's folder, resizable. Links to web pages and mail addresses
// go to the desktop's programs; links between the guide's pages stay in the window; every other link
// is refused and logged. Made once and kept (see SingleWindow): closing only hides it, and the page
// being read stays. Main thread only.
class UserGuideWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize initialSize{820, 760};
    static constexpr QSize smallestSize{480, 400};
    static inline const QString missingText = QStringLiteral("The user guide isn't in this build.");

    // `guideFolder` holds "index.html"; `log` takes a line for each refused link.
    UserGuideWindow(QString guideFolder, DesktopOpener& opener, std::function<void(const QString&)> log,
                    QWidget* parent = nullptr);

    // Shows the entry page again, or the one-line notice when the guide is missing.
    void loadGuide();
    // A link chosen in the page.
    void follow(const QUrl& link);

    QTextBrowser* browser() { return browser_; }

private:
    QString guideFolder_;
    DesktopOpener& opener_;
    std::function<void(const QString&)> log_;
    UserGuideBrowser* browser_ = nullptr;
};

} // namespace lark
