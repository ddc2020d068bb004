/*
 * Shows a folder of HTML pages in a text browser and gives screen readers an element for each
 * link. A chosen link is emitted as anchorClicked and reaches UserGuideWindow::follow, which asks
 * UserGuideLinks for a verdict; a page that is shown then loads through loadResource, which checks
 * its path again. The link list and its accessible elements are made on demand from the document
 * and refer to each other by index, so both are dropped together whenever the document's contents
 * change.
 */
#include "app/windows/UserGuideWindow.h"

#include "app/windows/AccessibleRole.h"
#include "app/windows/UserGuideLinks.h"
#include "app/windows/WindowPlacement.h"
#include "app/windows/WindowStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace lark {

namespace {

const QString entryPage = QStringLiteral("index.html");

// One of the page's links as a screen reader meets it: a link named by its text, a child of the page's
// view, focused while the keyboard is on it, pressed as Return presses it. Its browser lets it go when
// the page changes.
class GuideLinkAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    GuideLinkAccessible(UserGuideBrowser& browser, int at)
        : browser_(&browser)
        , at_(at) {}

    int at() const { return at_; }

    // False once the browser is gone or the index lies past the current page's links. link()
    // doesn't check this itself, so the methods here ask first.
    bool isValid() const override { return browser_ && at_ < browser_->pageLinks().size(); }
    // A link is a stretch of text with no QObject of its own, so Qt can't find its element through
    // an object; linkElement registers it and keeps its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return browser_ ? browser_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return browser_ ? QAccessible::queryAccessibleInterface(browser_->viewport()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        if (kind == QAccessible::Name) return link().text;
        if (kind == QAccessible::Value) return link().url.toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        QTextCursor start(browser_->document());
        start.setPosition(link().start);
        QTextCursor end(browser_->document());
        end.setPosition(link().end);
        // cursorRect answers in the viewport's coordinates, while accessibility wants the
        // screen's. The area joins the caret places at both ends, so for a link wrapped onto a
        // second line it covers the height of both lines.
        const QRect place = browser_->cursorRect(start).united(browser_->cursorRect(end));
        return QRect(browser_->viewport()->mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        const QTextCursor cursor = browser_->textCursor();
        state.focusable = true;
        // The keyboard counts as on the link when the selection matches its characters exactly,
        // which is how activateLink leaves it.
        state.focused = browser_->hasFocus() && cursor.selectionStart() == link().start &&
                        cursor.selectionEnd() == link().end;
        state.linked = true;
        state.invisible = !browser_->isVisible();
        // rect() is in screen coordinates, so it is mapped back before it is compared with the
        // visible part of the page.
        state.offscreen = !browser_->viewport()->rect().intersects(
            QRect(browser_->viewport()->mapFromGlobal(rect().topLeft()), rect().size()));
        return state;
    }
    // Qt asks here for optional abilities; without this answer a screen reader would see the link
    // but could not press it.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && isValid()) browser_->activateLink(at_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Needs isValid() to hold, as the index is used unchecked.
    const UserGuideBrowser::PageLink& link() const { return browser_->pageLinks()[at_]; }

    QPointer<UserGuideBrowser> browser_;
    int at_;
};

// The guide's page as the view that holds its links: the document's own interface tells its text but
// no links, so a screen reader finds them here.
class GuidePageAccessible final : public QAccessibleWidget {
public:
    GuidePageAccessible(QWidget& viewport, UserGuideBrowser& browser)
        : QAccessibleWidget(&viewport, QAccessible::Client)
        , browser_(&browser) {}

    int childCount() const override { return browser_ ? int(browser_->pageLinks().size()) : 0; }
    QAccessibleInterface* child(int at) const override {
        return browser_ ? browser_->linkElement(at) : nullptr;
    }
    // An element of another kind, or a link whose index is past the current list, gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* link = dynamic_cast<const GuideLinkAccessible*>(child);
        return link && link->isValid() ? link->at() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point is in screen coordinates, as is rect(), so the two compare directly. The first
        // link containing it wins.
        for (int at = 0; at < childCount(); ++at)
            if (QAccessibleInterface* link = child(at); link && link->rect().contains(x, y)) return link;
        return nullptr;
    }

private:
    QPointer<UserGuideBrowser> browser_;
};

// Qt offers this factory objects of every kind. Null leaves an object to its usual interface, so
// only the viewport of a UserGuideBrowser gets this one. The class name is no help, since the
// viewport needn't have a class of its own.
QAccessibleInterface* guidePageInterface(const QString&, QObject* object) {
    auto* browser = object ? qobject_cast<UserGuideBrowser*>(object->parent()) : nullptr;
    // The browser has other children, such as those for its scroll bars, which pass the parent
    // test and are turned away here.
    if (!browser || browser->viewport() != object) return nullptr;
    return new GuidePageAccessible(*browser->viewport(), *browser);
}

} // namespace

UserGuideBrowser::UserGuideBrowser(QString guideFolder, std::function<void(const QString&)> log,
                                   QWidget* parent)
    : QTextBrowser(parent)
    , guideFolder_(std::move(guideFolder))
    , log_(std::move(log)) {
    // The static makes the installation happen once per process, however many browsers are made.
    static const bool installed = [] {
        QAccessible::installFactory(&guidePageInterface);
        return true;
    }();
    (void)installed;
    // An interface Qt made already for the view is made anew.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(viewport());
        made && !dynamic_cast<GuidePageAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // Positions and indexes hold for one state of the document, so any change to it discards them.
    connect(document(), &QTextDocument::contentsChanged, this, &UserGuideBrowser::forgetLinks);
}

UserGuideBrowser::~UserGuideBrowser() {
    // The elements are registered with Qt's accessibility, not owned by the browser as children,
    // so they have to be deleted by hand.
    forgetLinks();
}

std::optional<UserGuideBrowser::FocusedLink> UserGuideBrowser::focusedLink() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return std::nullopt;
    QTextCursor inside(document());
    // charFormat describes the character before the cursor. For a selection from 10 to 14,
    // position 11 reads the format of character 10, the first one selected.
    inside.setPosition(cursor.selectionStart() + 1);
    const QTextCharFormat format = inside.charFormat();
    if (!format.isAnchor() || format.anchorHref().isEmpty()) return std::nullopt;
    return FocusedLink{cursor.selectedText().simplified(), QUrl(format.anchorHref())};
}

const QList<UserGuideBrowser::PageLink>& UserGuideBrowser::pageLinks() const {
    // The list is kept until forgetLinks resets it, so repeated questions from a screen reader
    // don't walk the document again.
    if (links_) return *links_;
    links_.emplace();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            const QTextCharFormat format = piece.charFormat();
            // An anchor without an address is a place to jump to, not a link.
            if (!format.isAnchor() || format.anchorHref().isEmpty()) continue;
            const QUrl url(format.anchorHref());
            // A link whose text changes style comes in several pieces, one after the other.
            if (!links_->isEmpty() && links_->last().url == url && links_->last().end == piece.position()) {
                // Pieces join only when they touch and share an address: 10 to 14 and 14 to 19
                // become one link from 10 to 19. Two links to the same page with text between them
                // stay two.
                links_->last().text += piece.text();
                links_->last().end += piece.length();
                continue;
            }
            links_->append(PageLink{piece.text(), url, piece.position(), piece.position() + piece.length()});
        }
    }
    // Tidied only after joining, so that a space at the edge of a piece survives: "the " and
    // "guide" give "the guide".
    for (PageLink& link : *links_)
        link.text = link.text.simplified();
    return *links_;
}

QAccessibleInterface* UserGuideBrowser::linkElement(int at) const {
    if (at < 0 || at >= pageLinks().size()) return nullptr;
    // Fills the list up to the wanted link, so an element's place equals its link's index. Asking
    // first for link 2 makes elements 0, 1 and 2. Ids are kept because Qt holds the registered
    // interfaces.
    while (linkElements_.size() <= size_t(at))
        linkElements_.push_back(QAccessible::registerAccessibleInterface(
            new GuideLinkAccessible(const_cast<UserGuideBrowser&>(*this), int(linkElements_.size()))));
    return QAccessible::accessibleInterface(linkElements_[size_t(at)]);
}

void UserGuideBrowser::forgetLinks() {
    // Cleared first, as it points to one of the elements deleted below.
    announced_ = nullptr;
    links_.reset();
    for (QAccessible::Id id : linkElements_)
        QAccessible::deleteAccessibleInterface(id);
    linkElements_.clear();
}

QAccessibleInterface* UserGuideBrowser::announcedLink() const {
    return announced_;
}

void UserGuideBrowser::activateFocusedLink() {
    // Does nothing while the selection isn't on a link.
    if (const std::optional<FocusedLink> link = focusedLink()) emit anchorClicked(link->url);
}

void UserGuideBrowser::activateLink(int at) {
    if (at < 0 || at >= pageLinks().size()) return;
    // A copy, because a receiver of anchorClicked may load another page, which resets the list
    // while the address is still in use.
    const PageLink link = pageLinks()[at];
    QTextCursor cursor(document());
    // Selecting the link's exact characters puts the keyboard on it in the sense that focusedLink
    // and the element's focused state test for.
    cursor.setPosition(link.start);
    cursor.setPosition(link.end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    emit anchorClicked(link.url);
}

bool UserGuideBrowser::event(QEvent* event) {
    // The base class goes first, since it moves the selection to the next link; announcing before
    // that would report the old one.
    const bool handled = QTextBrowser::event(event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) announceFocusedLink();
    }
    return handled;
}

void UserGuideBrowser::announceFocusedLink() {
    announced_ = nullptr;
    // Tab may have left the page for another widget, and then no link is to be reported.
    if (!hasFocus()) return;
    const QTextCursor cursor = textCursor();
    const QList<PageLink>& links = pageLinks();
    for (int at = 0; at < links.size(); ++at) {
        // The selection need only lie within the link: for a link from 10 to 19, a selection from
        // 14 to 19 still finds it.
        if (links[at].start > cursor.selectionStart() || links[at].end < cursor.selectionEnd()) continue;
        announced_ = linkElement(at);
        QAccessibleEvent focus(announced_, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
        return;
    }
}

// Qt calls this for the page itself and for what the page refers to, so the check covers both. An
// empty result means that nothing was loaded.
QVariant UserGuideBrowser::loadResource(int type, const QUrl& name) {
    // Pages, pictures and style sheets come only from the guide's own folder.
    const QUrl resolved = name.isRelative() ? source().resolved(name) : name;
    if (resolved.scheme() != u"file" ||
        !UserGuideLinks::isInsideGuide(resolved.toLocalFile(), guideFolder_)) {
        if (log_) log_(QStringLiteral("user guide: refused to load ") + resolved.toString());
        return {};
    }
    QFile file(resolved.toLocalFile());
    // A file inside the guide that can't be opened gives the same empty result as a refusal, but
    // without a log line.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    // Pages and style sheets are returned as text already decoded, so the guide's files have to be
    // UTF-8 whatever they declare. Other kinds, such as pictures, keep their raw bytes.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(data);
    return data;
}

UserGuideWindow::UserGuideWindow(QString guideFolder, DesktopOpener& opener,
                                 std::function<void(const QString&)> log, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , guideFolder_(std::move(guideFolder))
    , opener_(opener)
    , log_(std::move(log)) {
    setAccessibleRole(*this, QAccessible::Window);
    showFocusAtOnce(*this);
    setPalette(WindowStyle::readablePalette(palette()));
    setWindowTitle(QStringLiteral("Wordlark User Guide"));
    resize(initialSize);
    setMinimumSize(smallestSize);

    // The members are passed on, because the parameters have been moved from.
    browser_ = new UserGuideBrowser(guideFolder_, log_, this);
    browser_->setAccessibleName(QStringLiteral("User guide"));
    // The page scrolls from the keyboard while it has the focus, which its frame shows.
    WindowStyle::setFocusFrame(*browser_, "QTextBrowser");
    // Every link passes through follow; the browser never navigates by itself.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &UserGuideWindow::follow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);

    // Comes after the browser and its link handling are set up, since it loads the first page into
    // that browser.
    loadGuide();
    closeOnEscape(*this);
}

void UserGuideWindow::loadGuide() {
    // An empty folder is kept apart because QDir would take it for the current directory.
    const QString index = guideFolder_.isEmpty() ? QString() : QDir(guideFolder_).filePath(entryPage);
    if (!index.isEmpty() && UserGuideLinks::isInsideGuide(index, guideFolder_)) {
        browser_->setSource(QUrl::fromLocalFile(QFileInfo(index).absoluteFilePath()));
        return;
    }
    browser_->setSource(QUrl());
    browser_->document()->setDocumentMargin(24);
    // The notice is plain text placed in markup, hence the escaping.
    browser_->setHtml(QStringLiteral("<p style=\"font-size: 17px\">") + missingText.toHtmlEscaped() +
                      QStringLiteral("</p>"));
}

void UserGuideWindow::follow(const QUrl& link) {
    // The page being read is the base for relative links: "b.html" chosen in "/guide/a.html" leads
    // to "/guide/b.html".
    const UserGuideLinks::Verdict verdict = UserGuideLinks::decide(link, browser_->source(), guideFolder_);
    switch (verdict.decision) {
    case UserGuideLinks::Decision::showInside:
        browser_->setSource(verdict.url);
        return;
    case UserGuideLinks::Decision::scrollToAnchor:
        browser_->scrollToAnchor(verdict.url.fragment());
        return;
    case UserGuideLinks::Decision::openOutside:
        opener_.openURL(verdict.url);
        return;
    case UserGuideLinks::Decision::refuse:
        // Logs the link as the page gave it, not its resolved form.
        if (log_) log_(QStringLiteral("user guide: refused link ") + link.toString());
        return;
    }
}

} // namespace lark
