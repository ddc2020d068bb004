#include "app/windows/UserGuideWindow.h"

#include "app/windows/AccessibleRole.h"
#include "app/windows/UserGuideLinks.h"
#include "app/windows/WindowPlacement.h"
#include "app/windows/WindowStyle.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>

namespace lark {

namespace {

const QString entryPage = QStringLiteral("index.html");

// The link the keyboard is on inside the guide's page, as a screen reader meets it: a link named by
// its text, in the page, pressed as Return presses it.
class FocusedLinkAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    FocusedLinkAccessible(UserGuideBrowser& browser, UserGuideBrowser::FocusedLink link, QRect place)
        : browser_(&browser)
        , link_(std::move(link))
        , place_(place) {}

    bool isValid() const override { return browser_; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return browser_ ? browser_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(browser_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return link_.text;
        if (kind == QAccessible::Value) return link_.url.toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        return browser_ ? QRect(browser_->viewport()->mapToGlobal(place_.topLeft()), place_.size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.focused = browser_ && browser_->hasFocus();
        state.linked = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && browser_) browser_->activateFocusedLink();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<UserGuideBrowser> browser_;
    UserGuideBrowser::FocusedLink link_;
    QRect place_;
};

} // namespace

UserGuideBrowser::UserGuideBrowser(QString guideFolder, std::function<void(const QString&)> log,
                                   QWidget* parent)
    : QTextBrowser(parent)
    , guideFolder_(std::move(guideFolder))
    , log_(std::move(log)) {}

UserGuideBrowser::~UserGuideBrowser() {
    if (announced_) QAccessible::deleteAccessibleInterface(announced_);
}

std::optional<UserGuideBrowser::FocusedLink> UserGuideBrowser::focusedLink() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return std::nullopt;
    QTextCursor inside(document());
    inside.setPosition(cursor.selectionStart() + 1);
    const QTextCharFormat format = inside.charFormat();
    if (!format.isAnchor() || format.anchorHref().isEmpty()) return std::nullopt;
    return FocusedLink{cursor.selectedText().simplified(), QUrl(format.anchorHref())};
}

QAccessibleInterface* UserGuideBrowser::announcedLink() const {
    return announced_ ? QAccessible::accessibleInterface(announced_) : nullptr;
}

void UserGuideBrowser::activateFocusedLink() {
    if (const std::optional<FocusedLink> link = focusedLink()) emit anchorClicked(link->url);
}

bool UserGuideBrowser::event(QEvent* event) {
    const bool handled = QTextBrowser::event(event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) announceFocusedLink();
    }
    return handled;
}

void UserGuideBrowser::announceFocusedLink() {
    if (announced_) {
        QAccessible::deleteAccessibleInterface(announced_);
        announced_ = 0;
    }
    const std::optional<FocusedLink> link = focusedLink();
    if (!link || !hasFocus()) return;
    QTextCursor start = textCursor();
    start.setPosition(textCursor().selectionStart());
    QTextCursor end = textCursor();
    end.setPosition(textCursor().selectionEnd());
    const QRect place = cursorRect(start).united(cursorRect(end));
    auto* node = new FocusedLinkAccessible(*this, *link, place);
    announced_ = QAccessible::registerAccessibleInterface(node);
    QAccessibleEvent focus(node, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

QVariant UserGuideBrowser::loadResource(int type, const QUrl& name) {
    // Pages, pictures and style sheets come only from the guide's own folder.
    const QUrl resolved = name.isRelative() ? source().resolved(name) : name;
    if (resolved.scheme() != u"file" ||
        !UserGuideLinks::isInsideGuide(resolved.toLocalFile(), guideFolder_)) {
        if (log_) log_(QStringLiteral("user guide: refused to load ") + resolved.toString());
        return {};
    }
    QFile file(resolved.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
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

    loadGuide();
    closeOnEscape(*this);
}

void UserGuideWindow::loadGuide() {
    const QString index = guideFolder_.isEmpty() ? QString() : QDir(guideFolder_).filePath(entryPage);
    if (!index.isEmpty() && UserGuideLinks::isInsideGuide(index, guideFolder_)) {
        browser_->setSource(QUrl::fromLocalFile(QFileInfo(index).absoluteFilePath()));
        return;
    }
    browser_->setSource(QUrl());
    browser_->document()->setDocumentMargin(24);
    browser_->setHtml(QStringLiteral("<p style=\"font-size: 17px\">") + missingText.toHtmlEscaped() +
                      QStringLiteral("</p>"));
}

void UserGuideWindow::follow(const QUrl& link) {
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
        if (log_) log_(QStringLiteral("user guide: refused link ") + link.toString());
        return;
    }
}

} // namespace lark
