/*
 * Builds the window's menu bar, toolbar, sidebar and detail pane, and keeps them in step with the
 * model. A choice in the sidebar goes to the model, and its sectionChanged signal brings
 * showSection(), which replaces the section widget; the banner follows its own signal the same
 * way. A section that still has a sheet open is parked in retired_ until eventFilter() sees its
 * last sheet hide. Moves and resizes are gathered by one timer into a single write of the frame,
 * which bringToFront() reads back the first time the window is shown.
 */
#include "app/windows/MainWindow.h"

#include "app/windows/AccessibleRole.h"
#include "app/windows/DictationsView.h"
#include "app/windows/Symbols.h"
#include "app/windows/WindowPlacement.h"
#include "app/windows/WindowStyle.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace lark {

namespace {
// In pixels: the sidebar opens at the ideal width and stays between the other two, unless it is
// collapsed to 0.
constexpr int sidebarMinimum = 150;
constexpr int sidebarIdeal = 170;
constexpr int sidebarMaximum = 220;
constexpr int sectionRole = Qt::UserRole;

const char* sectionSymbol(MainSection section) {
    switch (section) {
    case MainSection::dictations:
        return "text.quote";
    case MainSection::dictionary:
        return "character.book.closed";
    case MainSection::usage:
        return "chart.bar";
    }
    return "";
}
} // namespace

// The model and the references inside `parts` are kept, not copied, so they must outlive the
// window; the destructor may still write to the defaults.
MainWindow::MainWindow(MainWindowModel& model, Parts parts, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , model_(model)
    , parts_(std::move(parts)) {
    setAccessibleRole(*this, QAccessible::Window);
    showFocusAtOnce(*this);
    setPalette(WindowStyle::readablePalette(palette()));
    setWindowTitle(QStringLiteral("Wordlark"));
    setMinimumSize(smallestSize);
    resize(initialSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The application menu of other desktops, as this window's menu bar.
    menuBar_ = new QMenuBar(this);
    QMenu* wordlark = menuBar_->addMenu(QStringLiteral("Wordlark"));
    // Each action is optional, and one left null gets no item.
    if (parts_.about) wordlark->addAction(parts_.about);
    wordlark->addSeparator();
    if (parts_.settings) wordlark->addAction(parts_.settings);
    // Without a tray, the way back to the first-run steps.
    if (parts_.setupAssistant) wordlark->addAction(parts_.setupAssistant);
    if (parts_.quit) {
        wordlark->addSeparator();
        wordlark->addAction(parts_.quit);
    }
    QMenu* help = menuBar_->addMenu(QStringLiteral("Help"));
    if (parts_.userGuide) help->addAction(parts_.userGuide);
    layout->setMenuBar(menuBar_);
    // Ctrl+W closes (hides) the window; Escape does not, as it clears and cancels inside the sections.
    closeOnKey(*this, Qt::CTRL | Qt::Key_W);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 6, 8, 6);
    sidebarButton_ = new QToolButton(this);
    sidebarButton_->setAutoRaise(true);
    const QIcon sidebarIcon = symbolIcon(QStringLiteral("sidebar.left"));
    if (sidebarIcon.isNull())
        sidebarButton_->setText(QStringLiteral("Sidebar"));
    else
        sidebarButton_->setIcon(sidebarIcon);
    sidebarButton_->setToolTip(QStringLiteral("Hide or show the sidebar"));
    // With an icon the button has no text, so screen readers need the name in words.
    sidebarButton_->setAccessibleName(QStringLiteral("Hide or show the sidebar"));
    toolbar->addWidget(sidebarButton_);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    toolbar->addWidget(title_);
    toolbar->addSpacing(16);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    setAccessibleRole(*line, QAccessible::Separator);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setChildrenCollapsible(true);
    sidebar_ = new QListWidget(split_);
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setAccessibleName(QStringLiteral("Sections"));
    // The focus shows as a frame around the list, not only as a dotted line on its row.
    WindowStyle::setFocusFrame(*sidebar_, "QListWidget");
    sidebar_->setMinimumWidth(sidebarMinimum);
    sidebar_->setMaximumWidth(sidebarMaximum);
    // showSection() finds a row by int(section), so the cases must come in the order of their
    // values, counted from 0.
    for (const MainSection section : MainSections::allCases) {
        auto* item = new QListWidgetItem(symbolIcon(QString::fromLatin1(sectionSymbol(section))),
                                         sectionTitle(section), sidebar_);
        item->setData(sectionRole, int(section));
    }
    detail_ = new QWidget(split_);
    auto* detailLayout = new QVBoxLayout(detail_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    // The sidebar must be at index 0 and the detail pane at 1: the stretch factor, the sizes, the
    // handle and sidebarShown() all go by these positions.
    split_->addWidget(sidebar_);
    split_->addWidget(detail_);
    // Only the detail pane has a stretch factor, so a wider window gives its extra room to the
    // section and not to the sidebar.
    split_->setStretchFactor(1, 1);
    // At the initial width of 760 this is 170 for the sidebar and 590 for the section.
    split_->setSizes({sidebarIdeal, initialSize.width() - sidebarIdeal});
    // Qt calls the handle a grip, which reaches screen readers as an unknown thing.
    setAccessibleRole(*split_->handle(1), QAccessible::Separator);
    split_->handle(1)->setAccessibleName(QStringLiteral("Sidebar divider"));
    layout->addWidget(split_, 1);

    connect(sidebarButton_, &QToolButton::clicked, this, &MainWindow::toggleSidebar);
    connect(sidebar_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = sidebar_->selectedItems();
        // A gesture that clears the selection leaves the section selected.
        if (chosen.isEmpty()) {
            // Selecting the row runs this handler again, now with one item, which hands the model
            // the section it already has.
            sidebar_->item(int(model_.section()))->setSelected(true);
            return;
        }
        model_.setSection(MainSection(chosen.first()->data(sectionRole).toInt()));
    });
    connect(&model_, &MainWindowModel::sectionChanged, this, &MainWindow::showSection);
    connect(&model_, &MainWindowModel::retryBannerChanged, this, &MainWindow::showBanner);

    // Every move or resize restarts the 500 ms, so a drag is written once, after it ends: events
    // at 0, 100 and 200 ms give one save at about 700 ms.
    frameSave_.setSingleShot(true);
    frameSave_.setInterval(500);
    connect(&frameSave_, &QTimer::timeout, this, &MainWindow::saveFrame);

    // The signals tell only of later changes, so what the model holds already is shown here.
    showBanner();
    showSection();
}

MainWindow::~MainWindow() {
    // A change made less than 500 ms ago is still waiting for the timer and would be lost with it.
    if (frameSave_.isActive()) saveFrame();
}

QString MainWindow::sectionTitle(MainSection section) {
    switch (section) {
    case MainSection::dictations:
        return QStringLiteral("Dictations");
    case MainSection::dictionary:
        return QStringLiteral("Dictionary");
    case MainSection::usage:
        return QStringLiteral("Usage");
    }
    return {};
}

void MainWindow::bringToFront(WindowFocus focus) {
    // Only the first call places the window; later ones leave it where the user put it. A kept
    // frame that restoreGeometry() rejects is treated like none, and the window is centred.
    if (!placed_) {
        placed_ = true;
        const std::optional<QByteArray> kept = parts_.defaults.data(frameKey);
        if (!kept || !restoreGeometry(*kept)) centreOnScreen(*this);
        keepOnScreen(*this);
    }
    // A window that opens on its own leaves the keyboard with the field the user types in. Qt hands the
    // attribute to the native window only when it makes one; a native window made ahead is told here.
    const bool withoutActivating = focus != WindowFocus::take;
    setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating);
    if (QWindow* native = windowHandle()) native->setProperty("_q_showWithoutActivating", withoutActivating);
    // Read before show(), after which it would be true in every case.
    const bool wasShown = isVisible();
    show();
    if (isMinimized()) showNormal();
    if (focus == WindowFocus::behind) {
        // Opened at login: the user's application, already at work, stays uncovered.
        if (!wasShown) lower();
        return;
    }
    // A focus that is neither `take` nor `behind` gets this far too: the window comes to the front
    // without being activated.
    raise();
    if (focus == WindowFocus::take) activateWindow();
}

// The sidebar can be gone in two ways: hidden by the button, or dragged to width 0 while it still
// counts as visible. Also false while the window itself is hidden.
bool MainWindow::sidebarShown() const {
    return sidebar_->isVisible() && split_->sizes().value(0) > 0;
}

void MainWindow::toggleSidebar() {
    if (sidebarShown()) {
        sidebar_->hide();
        return;
    }
    sidebar_->show();
    // show() does nothing for a sidebar that was dragged shut, so it is given its width back here.
    if (split_->sizes().value(0) == 0) split_->setSizes({sidebarIdeal, split_->width() - sidebarIdeal});
}

void MainWindow::showBanner() {
    delete banner_;
    delete bannerDivider_;
    // Nulled before the early return, since banner() hands the pointer out and the next call
    // deletes it again.
    banner_ = nullptr;
    bannerDivider_ = nullptr;
    const std::optional<RetryBanner>& posted = model_.retryBanner();
    if (!posted) return;
    auto* layout = static_cast<QVBoxLayout*>(detail_->layout());
    banner_ = new RetryBannerView(
        *posted, [this] { model_.setRetryBanner(std::nullopt); }, detail_);
    auto* divider = new QFrame(detail_);
    divider->setFrameShape(QFrame::HLine);
    setAccessibleRole(*divider, QAccessible::Separator);
    divider->setFrameShadow(QFrame::Sunken);
    bannerDivider_ = divider;
    // Positions 0 and 1 put the banner and its line above the section, which is already in the
    // layout when a banner arrives later.
    layout->insertWidget(0, banner_);
    layout->insertWidget(1, bannerDivider_);
}

void MainWindow::showSection() {
    const MainSection section = model_.section();
    title_->setText(sectionTitle(section));
    {
        // Without the blocker, moving the selection would report back to the model as if the user
        // had chosen the row.
        const QSignalBlocker quiet(sidebar_);
        sidebar_->setCurrentRow(int(section));
        sidebar_->item(int(section))->setSelected(true);
    }
    // Each section starts afresh whenever it is chosen.
    retire(section_);
    switch (section) {
    case MainSection::dictations:
        section_ = new DictationsView(parts_.history, model_, parts_.player, parts_.opener);
        break;
    case MainSection::dictionary:
        section_ = parts_.makeDictionary ? parts_.makeDictionary() : new QWidget;
        break;
    case MainSection::usage:
        section_ = parts_.makeUsage ? parts_.makeUsage() : new QWidget;
        break;
    }
    // The pane becomes the section's owner. Setting a parent hides a widget, so show() has to
    // follow.
    section_->setParent(detail_);
    detail_->layout()->addWidget(section_);
    section_->show();
}

void MainWindow::retire(QWidget* section) {
    if (!section) return;
    // Sheets are child widgets that are windows of their own. Popups, such as an open menu, do not
    // count and go with the section.
    QList<QWidget*> sheets;
    for (QWidget* child : section->findChildren<QWidget*>())
        if (child->isWindow() && child->isVisible() && child->windowType() != Qt::Popup) sheets << child;
    if (sheets.isEmpty()) {
        delete section;
        return;
    }
    // A sheet still open (the section was switched from code, as when a failed take opens Dictations)
    // keeps its section and what the user typed until it closes.
    detail_->layout()->removeWidget(section);
    // Hiding a widget leaves its child windows open, so the sheet stays on screen while its
    // section disappears.
    section->hide();
    for (QWidget* sheet : sheets) {
        sheet->installEventFilter(this);
        retired_.insert(sheet, section);
        // The keys are bare addresses, so a destroyed sheet must not leave its own behind.
        connect(sheet, &QObject::destroyed, this, [this](QObject* gone) { retired_.remove(gone); });
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide) {
        const auto found = retired_.find(watched);
        if (found != retired_.end()) {
            // Copied out first, because erasing the entry destroys the pointer it holds.
            const QPointer<QWidget> section = *found;
            retired_.erase(found);
            watched->removeEventFilter(this);
            const bool othersOpen =
                std::any_of(retired_.cbegin(), retired_.cend(),
                            [&](const QPointer<QWidget>& kept) { return kept == section; });
            // With two sheets open, the first to close still finds the other's entry and the
            // section stays; the second finds none and the section goes. Deletion is deferred
            // because the sheet belongs to the section and is still handling this event.
            if (section && !othersOpen) section->deleteLater();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Placing the window while it is hidden starts no save.
    if (isVisible()) frameSave_.start();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) frameSave_.start();
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The frame is written right away, so the waiting timer has nothing left to do.
    frameSave_.stop();
    saveFrame();
}

void MainWindow::saveFrame() {
    parts_.defaults.setData(frameKey, saveGeometry());
}

} // namespace lark
