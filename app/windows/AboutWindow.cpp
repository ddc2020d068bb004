#include "app/windows/AboutWindow.h"

#include "app/windows/AccessibleRole.h"
#include "app/windows/AppIcon.h"
#include "app/windows/WindowPlacement.h"
#include "app/windows/WindowStyle.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace lark {

using WindowStyle::plainLabel;
using WindowStyle::secondary;
using WindowStyle::setLook;
using WindowStyle::textFont;

AboutWindow::AboutWindow(DesktopOpener& opener, const AppInfo::BuildInfo& build, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , opener_(opener) {
    setAccessibleRole(*this, QAccessible::Dialog);
    showFocusAtOnce(*this);
    setPalette(WindowStyle::readablePalette(palette()));
    closeOnEscape(*this);
    setWindowTitle(QStringLiteral("About Wordlark"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 36, 28, 24);
    layout->setSpacing(10);

    auto* icon = new QLabel(this);
    icon->setPixmap(appIcon(112));
    icon->setFixedSize(112, 112);
    icon->setScaledContents(true);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto* name = plainLabel(QStringLiteral("Wordlark"), this, false);
    setLook(*name, textFont(24, true));
    layout->addWidget(name, 0, Qt::AlignHCenter);

    // A full commit id is longer than the window is wide: it has the second line to itself, and the
    // version keeps its build beside it at any font.
    QString versionText = QStringLiteral("Version ") + AppInfo::version(build);
    versionText.replace(u' ', QChar(0x00A0));
    version_ = plainLabel(versionText + u'\n' + AppInfo::commit(build), this);
    version_->setAlignment(Qt::AlignHCenter);
    QFont versionFont = textFont(13);
    versionFont.setStyleHint(QFont::Monospace);
    setLook(*version_, versionFont, secondary(*this));
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version_);

    tagline_ = plainLabel(AppInfo::tagline(), this);
    setLook(*tagline_, textFont(15));
    tagline_->setAlignment(Qt::AlignHCenter);
    tagline_->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(tagline_);

    layout->addSpacing(8);
    layout->addStretch(1);

    legal_ = plainLabel(AppInfo::copyright(), this, false);
    setLook(*legal_, textFont(13), secondary(*this));
    layout->addWidget(legal_, 0, Qt::AlignHCenter);

    // A flat button that looks like a link: its label is a host name, never markup.
    link_ = new QPushButton(this);
    link_->setText(linkLabel(AppInfo::site()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    link_->setFlat(true);
    // A flat button draws no focus of its own.
    WindowStyle::setFocusFrame(*link_, "QPushButton",
                               QStringLiteral("background: transparent; padding: 2px 6px;"));
    link_->setCursor(Qt::PointingHandCursor);
    link_->setFont(textFont(13));
    QPalette palette = link_->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    link_->setPalette(palette);
    connect(link_, &QPushButton::clicked, this, [this] { opener_.openURL(AppInfo::site()); });
    layout->addWidget(link_, 0, Qt::AlignHCenter);
    fixSizeToContent(*this, fixedSize);
}

QString AboutWindow::linkLabel(const QUrl& site) {
    const QString host = site.host(QUrl::FullyEncoded);
    return host.isEmpty() ? websiteLabel : host;
}

void AboutWindow::mousePressEvent(QMouseEvent* event) {
    // The whole background moves the window, as its title bar would.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace lark
