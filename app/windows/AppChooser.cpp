#include "app/windows/AppChooser.h"

#include "app/controller/DisabledAppsStore.h"
#include "app/windows/AccessibleRole.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "app/windows/WindowPlacement.h"
#include "app/windows/WindowStyle.h"
#include "kit/platform/MainThread.h"

#include <QCollator>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lark {

namespace {
constexpr int pathRole = Qt::UserRole;
// Larger files are no icons; a path that is no regular file (a pipe) could stall the reader.
constexpr qint64 maxIconFileSize = 4 * 1024 * 1024;
// `icon` in the middle of a square of `side`: every row's name then starts at the same place, however
// wide or narrow an application's own picture is.
QIcon squareIcon(const QIcon& icon, int side, qreal ratio) {
    QPixmap square(QSize(side, side) * ratio);
    square.setDevicePixelRatio(ratio);
    square.fill(Qt::transparent);
    const QPixmap picture = icon.pixmap(QSize(side, side), ratio);
    QPainter painter(&square);
    const QSizeF drawn = picture.deviceIndependentSize();
    painter.drawPixmap(QPointF((side - drawn.width()) / 2, (side - drawn.height()) / 2), picture);
    painter.end();
    return QIcon(square);
}
} // namespace

QIcon applicationIcon(const QString& iconValue) {
    if (QDir::isAbsolutePath(iconValue)) {
        const QFileInfo file(iconValue);
        if (file.isFile() && file.size() <= maxIconFileSize) {
            const QIcon image(iconValue);
            if (!image.isNull()) return image;
        }
    } else if (!iconValue.isEmpty() && !iconValue.contains(u'/')) {
        const QIcon themed = QIcon::fromTheme(iconValue);
        if (!themed.isNull()) return themed;
    }
    return symbolIcon(QStringLiteral("app"));
}

AppChooser::AppChooser(DisabledAppsStore& store, QStringList folders, QWidget* parent)
    : QWidget(parent, Qt::Dialog)
    , store_(store)
    , folders_(std::move(folders)) {
    setAccessibleRole(*this, QAccessible::Dialog);
    showFocusAtOnce(*this);
    setPalette(WindowStyle::readablePalette(palette()));
    setWindowTitle(QStringLiteral("Add Apps"));
    setWindowModality(Qt::WindowModal);
    resize(460, 420);

    auto* layout = new QVBoxLayout(this);
    // The margins of the other sheets (the dictionary's).
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    QLabel* message = SettingsForm::plainLabel(
        QStringLiteral("Choose apps in which the dictation key should be ignored."), this);
    message->setWordWrap(true);
    layout->addWidget(message);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search applications"));
    search_->setAccessibleName(QStringLiteral("Search applications"));
    search_->setClearButtonEnabled(true);
    for (QToolButton* clear : search_->findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear search"));
    connect(search_, &QLineEdit::textChanged, this, &AppChooser::filter);
    layout->addWidget(search_);

    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setAccessibleName(QStringLiteral("Applications"));
    // Its focus shows also while no row is current (none found yet, or none matches the search).
    WindowStyle::setFocusFrame(*list_, "QListWidget");
    list_->setIconSize(QSize(24, 24));
    list_->setUniformItemSizes(true);
    connect(list_, &QListWidget::itemSelectionChanged, this, &AppChooser::refreshButtons);
    connect(list_, &QListWidget::itemDoubleClicked, this, &AppChooser::confirm);
    layout->addWidget(list_, 1);
    status_ = SettingsForm::caption(QStringLiteral("Looking for installed applications…"), this);
    layout->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    auto* browse = new QPushButton(QStringLiteral("Browse…"), this);
    browse->setAutoDefault(true);
    connect(browse, &QPushButton::clicked, this, &AppChooser::browse);
    buttons->addWidget(browse);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(cancel);
    confirm_ = new QPushButton(QStringLiteral("Disable Dictation Key"), this);
    confirm_->setAutoDefault(true);
    connect(confirm_, &QPushButton::clicked, this, &AppChooser::confirm);
    buttons->addWidget(confirm_);
    layout->addLayout(buttons);
    refreshButtons();

    // Every .desktop file of every folder is read: off the main thread.
    const QStringList scanned = folders_;
    runInBackground<QList<InstalledApplication>>(
        this, [scanned] { return InstalledApplications::all(scanned); },
        [this](QList<InstalledApplication> applications) { listApplications(std::move(applications)); });
}

void AppChooser::listApplications(QList<InstalledApplication> applications) {
    // Entries hidden from the desktop's menus are helpers and handlers, not applications one uses;
    // "Browse…" still reaches them.
    applications.removeIf([](const InstalledApplication& application) { return application.noDisplay; });
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(applications.begin(), applications.end(),
                     [&](const InstalledApplication& a, const InstalledApplication& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    for (const InstalledApplication& application : applications)
        addRow(application, false);
    loaded_ = true;
    status_->setVisible(false);
    filter(search_->text());
    emit loaded();
}

void AppChooser::addRow(const InstalledApplication& application, bool chosen) {
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (item->data(pathRole).toString() == application.filePath) {
            item->setSelected(item->isSelected() || chosen);
            return;
        }
    }
    const QIcon icon =
        squareIcon(applicationIcon(application.icon), list_->iconSize().width(), devicePixelRatio());
    auto* item = new QListWidgetItem(icon, application.name, list_);
    item->setData(pathRole, application.filePath);
    item->setToolTip(SettingsForm::toolTip(application.filePath));
    item->setSelected(chosen);
}

void AppChooser::addDesktopFiles(const QStringList& paths) {
    for (const QString& path : paths)
        if (const std::optional<InstalledApplication> application =
                InstalledApplications::read(path, folders_))
            addRow(*application, true);
    // The rows just chosen show, whatever was searched for.
    search_->clear();
    filter(QString());
}

QStringList AppChooser::chosenFiles() const {
    QStringList files;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected()) files << list_->item(row)->data(pathRole).toString();
    return files;
}

void AppChooser::confirm() {
    const QStringList files = chosenFiles();
    if (files.isEmpty()) return;
    for (const QString& file : files)
        store_.add(file);
    close();
}

void AppChooser::filter(const QString& text) {
    QListWidgetItem* firstShown = nullptr;
    bool chosenInSight = false;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const bool hidden = !text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive);
        item->setHidden(hidden);
        // Only rows in sight are chosen: what the add button adds is what the list shows.
        if (hidden) item->setSelected(false);
        if (hidden) continue;
        if (!firstShown) firstShown = item;
        chosenInSight = chosenInSight || item->isSelected();
    }
    if (!firstShown) {
        list_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    // The keyboard goes on from the first row in sight, never from one the search hid; a search with
    // nothing chosen among its rows chooses that first one, as the highlight shows.
    list_->setCurrentItem(firstShown, !text.isEmpty() && !chosenInSight ? QItemSelectionModel::ClearAndSelect
                                                                        : QItemSelectionModel::NoUpdate);
}

void AppChooser::refreshButtons() {
    confirm_->setEnabled(!list_->selectedItems().isEmpty());
}

void AppChooser::browse() {
    auto* dialog = new QFileDialog(this, QStringLiteral("Choose Desktop Entries"), QDir::homePath(),
                                   QStringLiteral("Desktop entries (*.desktop)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // A desktop's native dialog may need GLib's main loop, which the main thread does not run here.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(dialog, &QFileDialog::filesSelected, this, &AppChooser::addDesktopFiles);
    dialog->open();
}

void AppChooser::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        confirm();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace lark
