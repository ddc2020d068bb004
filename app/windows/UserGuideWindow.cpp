#include "app/windows/UserGuideWindow.h"

#include "app/windows/AccessibleRole.h"
#include "app/windows/UserGuideLinks.h"
#include "app/windows/WindowPlacement.h"
#include "app/windows/WindowStyle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

namespace lark {

namespace {

const QString entryPage = QStringLiteral("index.html");

} // namespace

UserGuideBrowser::UserGuideBrowser(QString guideFolder, std::function<void(const QString&)> log,
                                   QWidget* parent)
    : QTextBrowser(parent)
    , guideFolder_(std::move(guideFolder))
    , log_(std::move(log)) {}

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
