#pragma once

#include "app/platform/DesktopOpener.h"
#include "kit/storage/AppInfo.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace lark {

// About Wordlark: the icon, name, version line, tagline, legal line and a link to the website, in a
// window of fixed size that is moved by dragging its background. Made once and kept (see
// SingleWindow); closing only hides it. Main thread only.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize fixedSize{360, 380};
    // The link's label when the website address has no host.
    static inline const QString websiteLabel = QStringLiteral("Wordlark website");

    explicit AboutWindow(DesktopOpener& opener, const AppInfo::BuildInfo& build = AppInfo::buildInfo(),
                         QWidget* parent = nullptr);

    QLabel* versionLine() { return version_; }
    QLabel* tagline() { return tagline_; }
    QLabel* legalLine() { return legal_; }
    QPushButton* link() { return link_; }

    // The host of `site` in its percent-encoded form, else websiteLabel.
    static QString linkLabel(const QUrl& site);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    DesktopOpener& opener_;
    QLabel* version_ = nullptr;
    QLabel* tagline_ = nullptr;
    QLabel* legal_ = nullptr;
    QPushButton* link_ = nullptr;
};

} // namespace lark
