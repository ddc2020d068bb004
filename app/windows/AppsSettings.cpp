/*
 * Shows the list of apps kept out of dictation and lets the user edit it. The store holds the
 * truth: buttons change the store, its appsChanged signal leads to refresh(), and refresh()
 * rebuilds the rows from nothing. A stacked layout switches between a note for the empty list and
 * the rows. The installed applications, needed here for the rows' icons, are read in the
 * background when the page is first shown, after which the rows are built once more.
 */
#include "app/windows/AppsSettings.h"

#include "app/controller/DisabledAppsStore.h"
#include "app/windows/AccessibleRole.h"
#include "app/windows/AppChooser.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "kit/platform/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

AppsSettings::AppsSettings(DisabledAppsStore& store, QStringList folders, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , folders_(std::move(folders)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(SettingsForm::caption(
        QStringLiteral(
            "The dictation key does nothing while any of these apps is in front — handy for games, "
            "password managers, or apps with their own use for the key. Clicking the pill still "
            "dictates anywhere."),
        this));

    content_ = new QStackedLayout;
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("emptyState"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    // Without this symbol the note stands alone, with no blank space left for a picture.
    const QIcon badge = symbolIcon(QStringLiteral("app.badge.checkmark"));
    if (!badge.isNull()) {
        auto* icon = new QLabel(empty);
        icon->setPixmap(badge.pixmap(36, 36));
        emptyLayout->addWidget(icon, 0, Qt::AlignHCenter);
    }
    QLabel* everywhere = SettingsForm::plainLabel(QStringLiteral("Dictation is enabled everywhere."), empty);
    SettingsForm::setSecondary(everywhere);
    emptyLayout->addWidget(everywhere, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    // The order of the two pages matters: the note is page 0 and the rows are page 1, and
    // refresh() picks them by number.
    content_->addWidget(empty);

    rows_ = new QWidget(this);
    rows_->setObjectName(QStringLiteral("appList"));
    setAccessibleRole(*rows_, QAccessible::List);
    rows_->setAccessibleName(QStringLiteral("Apps with dictation disabled"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(4);
    content_->addWidget(rows_);
    layout->addLayout(content_, 1);

    add_ = new QPushButton(QStringLiteral("Add App…"), this);
    connect(add_, &QPushButton::clicked, this, &AppsSettings::addApps);
    layout->addWidget(add_, 0, Qt::AlignLeft);

    // This comes last because refresh() uses content_, rowsLayout_ and add_, which must all exist
    // by then.
    connect(&store_, &DisabledAppsStore::appsChanged, this, &AppsSettings::refresh);
    refresh();
}

AppChooser* AppsSettings::addApps() {
    // A closed chooser deletes itself, which clears the QPointer, so the next call makes a new
    // one. While one is open, the same window is brought to the front. Callers must not keep the
    // returned pointer past the window's closing.
    if (!chooser_) {
        chooser_ = new AppChooser(store_, folders_, this);
        chooser_->setAttribute(Qt::WA_DeleteOnClose);
    }
    chooser_->show();
    chooser_->raise();
    chooser_->activateWindow();
    return chooser_;
}

void AppsSettings::refresh() {
    // Rows go later: a row's own button may be what changed the list.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() leaves the old row alive until control is back in the event loop, so
            // it is hidden now or it would show among the new rows.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item to the caller. The stretch added by the previous refresh
        // has no widget and is removed here too.
        delete item;
    }
    QWidget* lastRemove = nullptr;
    for (const DisabledApp& app : store_.apps()) {
        auto* row = new QWidget(rows_);
        setAccessibleRole(*row, QAccessible::ListItem);
        row->setAccessibleName(app.name);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        auto* icon = new QLabel(row);
        // Until the background read is done installed_ is empty, so the first rows all get the
        // icon for an empty name.
        const std::optional<InstalledApplication> installed =
            InstalledApplications::find(installed_, app.bundleID);
        // An application no longer installed keeps its row, with the generic icon.
        icon->setPixmap(applicationIcon(installed ? installed->icon : QString()).pixmap(24, 24));
        icon->setFixedSize(24, 24);
        line->addWidget(icon);
        line->addWidget(SettingsForm::plainLabel(app.name, row), 1);
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        const QIcon minus = symbolIcon(QStringLiteral("minus.circle.fill"));
        remove->setIcon(minus);
        if (minus.isNull()) remove->setText(QStringLiteral("−"));
        const QString reenable = QStringLiteral("Re-enable dictation in ") + app.name;
        SettingsForm::setToolTip(*remove, reenable);
        remove->setAccessibleName(reenable);
        // The ID is captured by copy, since `app` refers to a list element that is not kept for
        // the time of the click.
        connect(remove, &QToolButton::clicked, this, [this, id = app.bundleID] { store_.remove(id); });
        line->addWidget(remove);
        rowsLayout_->addWidget(row);
        row->show(); // at once, also while the list is on screen
        lastRemove = remove;
    }
    // Rows made after "Add App…" would follow it in the Tab order: it goes back below them.
    if (lastRemove) setTabOrder(lastRemove, add_);
    // Keeps the rows together at the top when they do not fill the page.
    rowsLayout_->addStretch(1);
    content_->setCurrentIndex(store_.apps().isEmpty() ? 0 : 1);
}

void AppsSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag is set before the read starts, so showing the page again while the read is still
    // running does not start a second one.
    if (installedRequested_) return;
    installedRequested_ = true;
    // The worker gets its own copy of the folders and so does not reach into the widget.
    const QStringList folders = folders_;
    runInBackground<QList<InstalledApplication>>(
        this, [folders] { return InstalledApplications::all(folders); },
        [this](QList<InstalledApplication> applications) {
            installed_ = std::move(applications);
            installedLoaded_ = true;
            refresh();
            emit installedApplicationsRead();
        });
}

} // namespace lark
