/*
 * Shows the history as a searchable list, or a placeholder when no row is left to show. Entries
 * flow from rows_, which holds the part of the history loaded so far, through the filter shown_ to
 * the list, where the delegate paints them. Each change of rows or search ends in
 * showListOrPlaceholder, which picks the page. Around each insertion or removal,
 * holdScrollPosition notes the top row and restoreScrollPosition puts it back. A request to reveal
 * a dictation stays in the main window's model until the list can be seen. The constructor's order
 * of connections matters, because several slots rely on another having run first.
 */
#include "app/windows/DictationsView.h"

#include "app/windows/AccessibleRole.h"
#include "app/windows/MenuLabel.h"
#include "app/windows/RowKeys.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "app/windows/WindowStyle.h"
#include "kit/text/CaseMapping.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lark {

namespace {
// The deletion waits until the menu's signal or the key's event is done.
void removeLater(HistoryStore& history, const QUuid& id) {
    // The id is copied, since the row it came from may be gone when the call runs. If the history
    // is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(
        &history, [&history, id] { history.remove({id}); }, Qt::QueuedConnection);
}
} // namespace

// Compares the folded forms, so a change that folds to the same text, such as "note" to "Note",
// does not filter all the rows again.
void DictationsView::Search::setSearch(const QString& search) {
    const QString folded = text::searchFolded(search);
    if (folded == search_) return;
    search_ = folded;
    invalidateFilter();
}

// Answers the description role itself and passes the others on. The entry is fetched through the
// same index, which comes back here with entryRole and goes straight to the source, so there is no
// endless recursion.
QVariant DictationsView::Search::data(const QModelIndex& index, int role) const {
    if (role != Qt::AccessibleDescriptionRole) return QSortFilterProxyModel::data(index, role);
    QStringList facts;
    for (const DictationDelegate::Fact& fact :
         DictationDelegate::facts(index.data(HistoryListModel::entryRole).value<HistoryEntry>()))
        facts << fact.text;
    return facts.join(QStringLiteral(", "));
}

// The comparison is exact, so it depends on searchTextRole giving text folded in the same way as
// search_. An empty search accepts the row without asking for that text.
bool DictationsView::Search::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (search_.isEmpty()) return true;
    return sourceModel()
        ->index(sourceRow, 0, sourceParent)
        .data(HistoryListModel::searchTextRole)
        .toString()
        .contains(search_);
}

DictationsView::DictationsView(HistoryStore& history, MainWindowModel& model, KeptAudioPlayer& player,
                               DesktopOpener& opener, QWidget* parent)
    : QWidget(parent)
    , history_(history)
    , model_(model)
    , player_(player)
    , opener_(opener)
    , rows_(history) {
    // Must stay ahead of the connections to rows_ further down, which count the filtered rows and
    // need them up to date.
    shown_.setSourceModel(&rows_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    const QIcon magnifier = symbolIcon(QStringLiteral("magnifyingglass"));
    // Without the icon the header simply starts with the search field.
    if (!magnifier.isNull()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(magnifier.pixmap(14, 14));
        header->addWidget(icon);
    }
    search_ = new QLineEdit(this);
    search_->setFrame(false);
    search_->setPlaceholderText(QStringLiteral("Search dictations"));
    search_->setAccessibleName(QStringLiteral("Search dictations"));
    // Frameless, the field would show its focus by the text cursor alone.
    WindowStyle::setFocusFrame(*search_, "QLineEdit");
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(search_, 1);
    clearAll_ = new QPushButton(QStringLiteral("Clear All"), this);
    // Destructive: never the button that Return presses.
    clearAll_->setAutoDefault(false);
    clearAll_->setDefault(false);
    WindowStyle::setDestructive(*clearAll_);
    header->addWidget(clearAll_);
    layout->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    setAccessibleRole(*divider, QAccessible::Separator);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    pages_ = new QStackedWidget(this);
    list_ = new QListView(pages_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAccessibleName(QStringLiteral("Dictations"));
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each row as tall as its text, laid out again when the list's width changes; the list holds a page of
    // the history, not all of it, so laying out every row it holds stays cheap.
    list_->setResizeMode(QListView::Adjust);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    delegate_ = new DictationDelegate(player_, list_);
    list_->setItemDelegate(delegate_);
    // Before the list's own: it forgets where its rows are as soon as it hears of a change.
    connect(&shown_, &QAbstractItemModel::rowsAboutToBeInserted, this, &DictationsView::holdScrollPosition);
    connect(&shown_, &QAbstractItemModel::rowsAboutToBeRemoved, this, &DictationsView::holdScrollPosition);
    list_->setModel(&shown_);
    pages_->addWidget(list_);

    placeholder_ = new QWidget(pages_);
    auto* empty = new QVBoxLayout(placeholder_);
    empty->addStretch(1);
    const QIcon quote = symbolIcon(QStringLiteral("text.quote"));
    if (!quote.isNull()) {
        auto* icon = new QLabel(placeholder_);
        icon->setPixmap(quote.pixmap(40, 40));
        icon->setAlignment(Qt::AlignCenter);
        empty->addWidget(icon);
    }
    placeholderTitle_ = new QLabel(placeholder_);
    placeholderTitle_->setTextFormat(Qt::PlainText);
    placeholderTitle_->setAlignment(Qt::AlignCenter);
    QFont title = placeholderTitle_->font();
    // A 10 point font gives a 14 point title.
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setBold(true);
    placeholderTitle_->setFont(title);
    empty->addWidget(placeholderTitle_);
    placeholderDescription_ = new QLabel(placeholder_);
    placeholderDescription_->setTextFormat(Qt::PlainText);
    placeholderDescription_->setAlignment(Qt::AlignCenter);
    placeholderDescription_->setWordWrap(true);
    // Grey as the dictionary's empty state says it.
    SettingsForm::setSecondary(placeholderDescription_);
    empty->addWidget(placeholderDescription_);
    empty->addStretch(1);
    pages_->addWidget(placeholder_);
    layout->addWidget(pages_, 1);

    // "Clear All" acts at once: it comes after the list, never as the next key after typing a search.
    setTabOrder(search_, list_);
    setTabOrder(list_, clearAll_);

    connect(search_, &QLineEdit::textChanged, this, &DictationsView::applySearch);
    connect(clearAll_, &QPushButton::clicked, this, [this] { history_.clear(); });
    connect(&model_, &MainWindowModel::revealIDChanged, this, &DictationsView::reveal);
    connect(&model_, &MainWindowModel::dictationHintChanged, this, &DictationsView::showListOrPlaceholder);
    // setModel created this selection model. Setting a model again would replace it and leave this
    // connection on the old one, so it has to come after setModel.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                // An invalid index, as when the list becomes empty, leaves selection_ alone, so
                // applySearch can select that dictation again later.
                if (index.isValid()) selection_ = index.data(HistoryListModel::idRole).toUuid();
            });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The position is in the viewport's coordinates, so it is mapped from there and not from
        // the list. A click below the last row finds no index and opens nothing.
        const QModelIndex index = list_->indexAt(at);
        if (index.isValid()) openContextMenu(index, list_->viewport()->mapToGlobal(at));
    });
    // Every action of a row is reached from the keyboard: the menu key, Shift+F10 and Delete.
    new RowKeyFilter(
        *list_, [this](const QModelIndex& row, const QPoint& at) { openContextMenu(row, at); },
        [this](const QKeyEvent& key, const QModelIndex& row) {
            // Only Delete without modifiers removes the row; another key, or Shift+Delete, is
            // reported as not handled.
            if (key.key() != Qt::Key_Delete || key.modifiers() != Qt::NoModifier) return false;
            removeLater(history_, row.data(HistoryListModel::idRole).toUuid());
            return true;
        });
    // The play buttons are painted, not widgets, so they keep their old look until the viewport is
    // repainted. What rows_ remembers about audio is dropped first, so that the repaint asks
    // again.
    connect(&player_, &KeptAudioPlayer::playingIDChanged, this, [this] {
        rows_.forgetAudio();
        list_->viewport()->update();
    });
    // Connected after setModel, so the list has already handled the change when its scroll
    // position is corrected.
    connect(&shown_, &QAbstractItemModel::rowsInserted, this, &DictationsView::restoreScrollPosition);
    connect(&shown_, &QAbstractItemModel::rowsRemoved, this, &DictationsView::restoreScrollPosition);
    // The search's rows follow the history's at once (it was connected first).
    for (const auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&rows_, changed, this, &DictationsView::showListOrPlaceholder);
    connect(&rows_, &QAbstractItemModel::modelReset, this, &DictationsView::showListOrPlaceholder);
    // Picks the first page and its texts, as no signal has done so yet.
    showListOrPlaceholder();
}

// Folds both sides itself, whereas filterAcceptsRow compares two texts folded beforehand. An empty
// search matches everything.
bool DictationsView::matches(const QString& text, const QString& search) {
    if (search.isEmpty()) return true;
    return text::searchFolded(text).contains(text::searchFolded(search));
}

bool DictationsView::showsPlaceholder() const {
    return pages_->currentWidget() == placeholder_;
}

QModelIndex DictationsView::shownIndex(const QUuid& id) const {
    // Negative while rows_ does not hold the id; a row that it holds but the search hides becomes
    // invalid in mapFromSource instead.
    const int row = rows_.row(id);
    return row < 0 ? QModelIndex() : shown_.mapFromSource(rows_.index(row));
}

void DictationsView::applySearch() {
    // rows_ may hold only the newest part of the history, and the filter sees nothing beyond it.
    // Without loading the rest first, a search would miss older dictations.
    if (!search_->text().isEmpty()) rows_.fetchAll();
    shown_.setSearch(search_->text());
    // Filtering may have taken the current row away. If the remembered dictation is among the rows
    // now shown, it becomes current again; if not, selection_ is kept for the next search.
    if (selection_) {
        const QModelIndex selected = shownIndex(*selection_);
        if (selected.isValid()) list_->setCurrentIndex(selected);
    }
    showListOrPlaceholder();
}

QString DictationsView::emptyDescription(const MainWindowModel::DictationHint& hint) {
    // With the key "F9" the text starts "Hold F9 and talk"; with none set it says "Hold your
    // dictation key and talk".
    const QString key = hint.key.isEmpty() ? QStringLiteral("your dictation key") : hint.key;
    QString description = "Hold " + key + " and talk — everything you dictate lands here.";
    // The second line appears only while a provider's key is missing.
    if (hint.missingKeyProvider)
        description += "\nDictation needs a " + *hint.missingKeyProvider +
                       " API key first: add one in Settings → Models.";
    return description;
}

void DictationsView::showListOrPlaceholder() {
    // Counts rows_, not the filtered rows: a search without matches leaves the button enabled, and
    // pressing it clears the whole history, not just the matches.
    clearAll_->setEnabled(rows_.rowCount() > 0);
    const QString search = search_->text();
    // Read before the page changes, since it decides whether the list has just come into view.
    // Rows that reveal loads lead back here with the list already showing, so reveal is not
    // entered a second time.
    const bool wasPlaceholder = showsPlaceholder();
    // An empty result has two meanings, told apart by the search field: with no search there are
    // no dictations, otherwise none matches.
    if (shown_.rowCount() == 0) {
        placeholderTitle_->setText(search.isEmpty() ? QStringLiteral("No dictations yet")
                                                    : QStringLiteral("No matches"));
        placeholderDescription_->setText(search.isEmpty() ? emptyDescription(model_.dictationHint())
                                                          : QStringLiteral("No dictation contains “") +
                                                                search + QStringLiteral("”."));
        pages_->setCurrentWidget(placeholder_);
    } else {
        pages_->setCurrentWidget(list_);
        // The list comes into view: a reveal that waited is carried out now.
        if (wasPlaceholder) reveal();
    }
}

void DictationsView::holdScrollPosition() {
    // Hidden, the list keeps the place it was last seen at: it is restored, with one layout, when shown.
    if (anchor_.isValid() && !list_->isVisible()) return;
    // Drops the anchor of an earlier change, so the early returns below leave nothing to restore.
    anchor_ = QPersistentModelIndex();
    // At the very top no anchor is set, so the list stays at the top and a new first row comes
    // into view.
    if (list_->verticalScrollBar()->value() == 0) return;
    const QModelIndex top = list_->indexAt(QPoint(0, 0));
    if (!top.isValid()) return;
    // A persistent index follows its row as others come and go above it. If that row is itself
    // removed it turns invalid, and restoreScrollPosition does nothing.
    anchor_ = top;
    // Zero or negative: -12 means that the row's first 12 pixels are scrolled out of sight.
    anchorTop_ = list_->visualRect(top).top();
}

// Moves the scroll bar by as much as the anchor row has shifted. While the list is hidden it
// returns with the anchor kept, and showEvent calls it again.
void DictationsView::restoreScrollPosition() {
    if (!anchor_.isValid() || !list_->isVisible()) return;
    const QModelIndex anchor = anchor_;
    // Each anchor serves once; the next change takes its own.
    anchor_ = QPersistentModelIndex();
    // The rows must be laid out now, or visualRect would not yet give the anchor's new place.
    list_->doItemsLayout();
    // If a row of 40 pixels arrives above an anchor whose top was -12, the top is now 28 and moved
    // is 40. Scrolling 40 further brings it back to -12.
    const int moved = list_->visualRect(anchor).top() - anchorTop_;
    if (moved != 0) list_->verticalScrollBar()->setValue(list_->verticalScrollBar()->value() + moved);
}

QMenu* DictationsView::makeContextMenu(const QModelIndex& index) {
    const HistoryEntry entry = index.data(HistoryListModel::entryRole).value<HistoryEntry>();
    // A valid value is the path of the kept audio; without one the two audio actions are left out.
    const QVariant kept = index.data(HistoryListModel::audioRole);
    auto* menu = new QMenu;
    // The menu outlives the row when a deletion removes it, so its actions hold copies only.
    const QString text = entry.text;
    menu->addAction(MenuLabel::plain(u"Copy"), menu, [text] { QGuiApplication::clipboard()->setText(text); });
    // A raw transcript equal to the text is not offered, as it would copy the same thing as
    // "Copy".
    if (entry.raw && *entry.raw != entry.text) {
        const QString raw = *entry.raw;
        menu->addAction(MenuLabel::plain(u"Copy Original Transcript"), menu,
                        [raw] { QGuiApplication::clipboard()->setText(raw); });
    }
    const QUuid id = entry.id;
    if (kept.isValid()) {
        const bool playing = player_.playingID() == id;
        // Captures the shared objects and not this, so the actions do not depend on the view; the
        // player and opener must outlive the menu.
        KeptAudioPlayer* player = &player_;
        DesktopOpener* opener = &opener_;
        const QString audio = kept.toString();
        menu->addAction(MenuLabel::plain(playing ? u"Stop Audio" : u"Play Audio"), menu,
                        [player, id, audio] { player->toggle(id, audio); });
        menu->addAction(MenuLabel::plain(u"Show Audio in File Manager"), menu,
                        [opener, audio] { opener->revealFile(audio); });
    }
    HistoryStore* history = &history_;
    menu->addAction(MenuLabel::plain(u"Delete"), menu, [history, id] { removeLater(*history, id); });
    return menu;
}

void DictationsView::openContextMenu(const QModelIndex& index, const QPoint& at) {
    QMenu* menu = makeContextMenu(index);
    // makeContextMenu hands over a menu without a parent, and popup does not wait for it, so the
    // menu frees itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

void DictationsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The old place comes back first, then reveal may scroll away from it; in the other order,
    // restoring would undo the reveal.
    restoreScrollPosition();
    reveal();
}

void DictationsView::reveal() {
    const std::optional<QUuid> id = model_.revealID();
    // Leaves the request in the model when it cannot be carried out yet. showEvent and
    // showListOrPlaceholder call again once the view or its list appears.
    if (!id || showsPlaceholder() || !isVisible()) return;
    // Remembered even if the search hides the row, so that applySearch selects it once the search
    // lets it through.
    selection_ = id;
    list_->clearSelection();
    // Older dictations may not be loaded yet, and shownIndex finds only loaded ones.
    rows_.fetchThrough(*id);
    const QModelIndex index = shownIndex(*id);
    if (index.isValid()) {
        list_->setCurrentIndex(index);
        list_->scrollTo(index, QAbstractItemView::PositionAtTop);
    }
    // The request is used up even when no row was found, so it does not come back at the next
    // show. Should clearing it call reveal again, that call finds no id and returns.
    model_.setRevealID(std::nullopt);
}

} // namespace lark
