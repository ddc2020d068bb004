#include "app/windows/DictationsView.h"

#include "app/windows/Symbols.h"
#include "kit/text/CaseMapping.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lark {

namespace {
constexpr int idRole = Qt::UserRole;
} // namespace

DictationsView::DictationsView(HistoryStore& history, MainWindowModel& model, KeptAudioPlayer& player,
                               DesktopOpener& opener, QWidget* parent)
    : QWidget(parent)
    , history_(history)
    , model_(model)
    , player_(player)
    , opener_(opener) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    const QIcon magnifier = symbolIcon(QStringLiteral("magnifyingglass"));
    if (!magnifier.isNull()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(magnifier.pixmap(14, 14));
        header->addWidget(icon);
    }
    search_ = new QLineEdit(this);
    search_->setFrame(false);
    search_->setPlaceholderText(QStringLiteral("Search dictations"));
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(search_, 1);
    clearAll_ = new QPushButton(QStringLiteral("Clear All"), this);
    // Destructive: never the button that Return presses.
    clearAll_->setAutoDefault(false);
    clearAll_->setDefault(false);
    QPalette destructive = clearAll_->palette();
    destructive.setColor(QPalette::ButtonText, QColor(0xD7, 0x1F, 0x1F));
    clearAll_->setPalette(destructive);
    header->addWidget(clearAll_);
    layout->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    pages_ = new QStackedWidget(this);
    list_ = new QListWidget(pages_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->installEventFilter(this);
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
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setBold(true);
    placeholderTitle_->setFont(title);
    empty->addWidget(placeholderTitle_);
    placeholderDescription_ = new QLabel(placeholder_);
    placeholderDescription_->setTextFormat(Qt::PlainText);
    placeholderDescription_->setAlignment(Qt::AlignCenter);
    placeholderDescription_->setWordWrap(true);
    empty->addWidget(placeholderDescription_);
    empty->addStretch(1);
    pages_->addWidget(placeholder_);
    layout->addWidget(pages_, 1);

    connect(search_, &QLineEdit::textChanged, this, &DictationsView::applySearch);
    connect(clearAll_, &QPushButton::clicked, this, [this] { history_.clear(); });
    connect(&history_, &HistoryStore::entriesChanged, this, &DictationsView::rebuildRows);
    connect(&model_, &MainWindowModel::revealIDChanged, this, &DictationsView::reveal);
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item) selection_ = item->data(idRole).toUuid();
    });
    rebuildRows();
}

bool DictationsView::matches(const QString& text, const QString& search) {
    if (search.isEmpty()) return true;
    // Upper case maps full forms ("ß" to "SS"), so either spelling finds the other.
    return text::uppercased(text).contains(text::uppercased(search));
}

bool DictationsView::showsPlaceholder() const {
    return pages_->currentWidget() == placeholder_;
}

QList<DictationRow*> DictationsView::shownRows() const {
    QList<DictationRow*> rows;
    if (showsPlaceholder()) return rows;
    for (int i = 0; i < list_->count(); ++i)
        if (!list_->item(i)->isHidden())
            rows << static_cast<DictationRow*>(list_->itemWidget(list_->item(i)));
    return rows;
}

DictationRow* DictationsView::row(const QUuid& id) const {
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->data(idRole).toUuid() == id)
            return static_cast<DictationRow*>(list_->itemWidget(list_->item(i)));
    return nullptr;
}

void DictationsView::rebuildRows() {
    const int scrolled = list_->verticalScrollBar()->value();
    list_->clear();
    for (const HistoryEntry& entry : history_.entries()) {
        auto* item = new QListWidgetItem(list_);
        item->setData(idRole, entry.id);
        auto* row = new DictationRow(entry, history_, player_, opener_);
        list_->setItemWidget(item, row);
    }
    fitRows();
    clearAll_->setEnabled(!history_.entries().isEmpty());
    applySearch();
    list_->verticalScrollBar()->setValue(scrolled);
}

void DictationsView::fitRows() {
    const int width = list_->viewport()->width();
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const QWidget* row = list_->itemWidget(item);
        // While the rows are rebuilt, the list lays out again (its scroll bar comes or goes) between an
        // item's arrival and its row's: that item is fitted once its row is there.
        if (!row) continue;
        const int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
        item->setSizeHint(QSize(width, height));
    }
}

bool DictationsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize) fitRows();
    return QWidget::eventFilter(watched, event);
}

void DictationsView::applySearch() {
    const QString search = search_->text();
    int shown = 0;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const auto* row = static_cast<DictationRow*>(list_->itemWidget(item));
        if (!row) continue;
        const bool match = matches(row->entry().text, search);
        item->setHidden(!match);
        shown += match ? 1 : 0;
        if (match && selection_ == row->entry().id) list_->setCurrentItem(item);
    }
    const bool wasPlaceholder = showsPlaceholder();
    if (shown == 0) {
        placeholderTitle_->setText(search.isEmpty() ? QStringLiteral("No dictations yet")
                                                    : QStringLiteral("No matches"));
        placeholderDescription_->setText(
            search.isEmpty()
                ? QStringLiteral("Hold your dictation key and talk — everything you dictate lands here.")
                : QStringLiteral("No dictation contains “") + search + QStringLiteral("”."));
        pages_->setCurrentWidget(placeholder_);
    } else {
        pages_->setCurrentWidget(list_);
        // The list comes into view: a reveal that waited is carried out now.
        if (wasPlaceholder) reveal();
    }
}

void DictationsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reveal();
}

void DictationsView::reveal() {
    const std::optional<QUuid> id = model_.revealID();
    if (!id || showsPlaceholder() || !isVisible()) return;
    selection_ = id;
    list_->clearSelection();
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->data(idRole).toUuid() != *id || item->isHidden()) continue;
        list_->setCurrentItem(item);
        list_->scrollToItem(item, QAbstractItemView::PositionAtTop);
        break;
    }
    model_.setRevealID(std::nullopt);
}

} // namespace lark
