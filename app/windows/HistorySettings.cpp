/*
 * Builds the settings page over the dictation history and keeps its controls in step with the
 * store and the defaults. A retention choice or a clearing goes straight to the store, and the
 * list changes only as the model follows it; the model's row signals then decide whether there is
 * anything to clear. The retention picker follows the store's own signal, while the audio switch
 * is read from the defaults at construction and again at each showing. Both copying routes take
 * the text from the stored entry, so they give the whole dictation even where the list cuts it.
 */
#include "app/windows/HistorySettings.h"

#include "app/windows/DateText.h"
#include "app/windows/DictationDelegate.h"
#include "app/windows/FocusWheelComboBox.h"
#include "app/windows/MenuLabel.h"
#include "app/windows/RowKeys.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/WindowStyle.h"
#include "kit/history/HistoryStore.h"
#include "kit/history/KeptAudio.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lark {

HistorySettings::HistorySettings(HistoryStore& history, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , history_(history)
    , defaults_(defaults)
    , rows_(history) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    keepAudio_ =
        new QCheckBox(QStringLiteral("Keep audio of the last ") + QString::number(KeptAudio::maxCount) +
                          QStringLiteral(" dictations (debugging)"),
                      this);
    // clicked comes from the user's press and not from setChecked(), so showing the stored state,
    // below and in showEvent(), neither writes the defaults nor deletes recordings.
    connect(keepAudio_, &QCheckBox::clicked, this, &HistorySettings::setKeepAudio);
    layout->addWidget(keepAudio_);
    layout->addWidget(SettingsForm::caption(
        QStringLiteral(
            "Lets you replay what you actually said when a transcript looks wrong — play it from the "
            "dictation in the library. Stays on this computer; turning it off deletes the recordings."),
        this));

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Keep dictations for"), this));
    retention_ = new FocusWheelComboBox(this);
    retention_->setObjectName(QStringLiteral("retention"));
    retention_->setAccessibleName(QStringLiteral("Keep dictations for"));
    retention_->setMinimumWidth(120);
    for (const auto& [days, title] : retentionChoices())
        retention_->addItem(title, days);
    // activated is emitted for the user's choice, not for setCurrentIndex(), so refreshRetention()
    // cannot write back through here. The days come from the item's data, not its position: "1
    // year" at index 3 gives 365.
    connect(retention_, &QComboBox::activated, this,
            [this](int index) { history_.setRetentionDays(retention_->itemData(index).toLongLong()); });
    row->addWidget(retention_);
    row->addStretch(1);
    clearAll_ = new QPushButton(QStringLiteral("Clear All"), this);
    clearAll_->setAutoDefault(false); // destructive: Return never presses it
    WindowStyle::setDestructive(*clearAll_);
    connect(clearAll_, &QPushButton::clicked, &history_, &HistoryStore::clear);
    row->addWidget(clearAll_);
    layout->addLayout(row);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("historyList"));
    list_->setAccessibleName(QStringLiteral("Dictations"));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each row as tall as its text: a one-line dictation leaves no gap under it. The rows are laid out
    // again when the list's width changes.
    list_->setResizeMode(QListView::Adjust);
    // A view does not take ownership of its delegate, so the list is also made its parent and
    // deletes it.
    list_->setItemDelegate(new DictationDelegate(
        DictationDelegate::Look{
            .textLines = textLines,
            .facts =
                [](const HistoryEntry& entry) {
                    return QList<DictationDelegate::Fact>{{QStringLiteral("date"), detailLine(entry)}};
                },
            .rowsFitText = true,
        },
        list_));
    // The view does not own the model. rows_ is a member, so it is destroyed before the list,
    // which goes later with the child widgets; Qt's views let go of a model that is destroyed.
    list_->setModel(&rows_);
    // The copy button's keyboard path: Ctrl+C, or the row's menu (the menu key, Shift+F10, a right click).
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A scroll area reports this position in its viewport's coordinates, which is what
        // indexAt() expects, and is why the mapping to the screen goes through the viewport. A
        // click below the last row gives an invalid index and opens nothing.
        const QModelIndex index = list_->indexAt(at);
        if (index.isValid()) openRowMenu(index, list_->viewport()->mapToGlobal(at));
    });
    new RowKeyFilter(
        *list_, [this](const QModelIndex& row, const QPoint& at) { openRowMenu(row, at); },
        [](const QKeyEvent& key, const QModelIndex& row) {
            // matches() follows the platform's copy bindings, so a second shortcut such as
            // Ctrl+Insert counts too where the platform has one.
            if (!key.matches(QKeySequence::Copy)) return false;
            QGuiApplication::clipboard()->setText(
                row.data(HistoryListModel::entryRole).value<HistoryEntry>().text);
            return true;
        });
    layout->addWidget(list_, 1);
    // "Clear All" acts at once: it comes after the list, never as the next key after the period.
    setTabOrder(retention_, list_);

    // These two signals share one signature and so fit in one loop; modelReset has another and is
    // connected by itself. Without it the button would keep its old state when the store reports a
    // change as a reset.
    for (const auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&rows_, changed, this, &HistorySettings::refreshClearAll);
    connect(&rows_, &QAbstractItemModel::modelReset, this, &HistorySettings::refreshClearAll);
    connect(&history_, &HistoryStore::retentionDaysChanged, this, &HistorySettings::refreshRetention);
    keepAudio_->setChecked(KeptAudio::isEnabled(defaults_));
    refreshRetention();
    refreshClearAll();
}

// Built at the first call and kept for the rest of the program, so the returned reference stays
// valid. The order here is the order of the picker's items.
const QList<std::pair<qint64, QString>>& HistorySettings::retentionChoices() {
    static const QList<std::pair<qint64, QString>> choices = {
        {7, QStringLiteral("7 days")},   {30, QStringLiteral("30 days")}, {90, QStringLiteral("90 days")},
        {365, QStringLiteral("1 year")}, {0, QStringLiteral("Forever")},
    };
    return choices;
}

QString HistorySettings::detailLine(const HistoryEntry& entry) {
    // This test must come first, since the application is dereferenced below. An entry without one
    // ends here, so its unconfirmed flag is not shown; an unconfirmed entry for "Notes" reads as
    // its date, then " → Notes (unconfirmed)".
    if (!entry.targetApp) return abbreviatedDateTime(entry.date) + QStringLiteral("  (not inserted)");
    return abbreviatedDateTime(entry.date) + QStringLiteral(" → ") + *entry.targetApp +
           (entry.unconfirmed ? QStringLiteral(" (unconfirmed)") : QString());
}

void HistorySettings::setKeepAudio(bool keep) {
    defaults_.setBoolean(KeptAudio::enabledKey, keep);
    // Only takes finished from now on are kept; turning it off deletes what was kept.
    if (!keep) KeptAudio::removeAll();
}

// Runs once at construction and after each change the store announces, including one made with
// this picker. For 45 days findData() finds no match among 7, 30, 90, 365 and 0 and returns -1,
// which leaves the picker blank.
void HistorySettings::refreshRetention() {
    const QSignalBlocker blocker(retention_);
    // A period stored outside the choices shows none, and nothing is written back.
    retention_->setCurrentIndex(retention_->findData(history_.retentionDays()));
}

// Qt emits the row signals from endInsertRows() and endRemoveRows(), after the model has changed
// its rows, so rowCount() is already the new count here.
void HistorySettings::refreshClearAll() {
    clearAll_->setEnabled(rows_.rowCount() > 0);
}

void HistorySettings::openRowMenu(const QModelIndex& index, const QPoint& at) {
    // The menu deletes itself when it closes; the list as parent covers the case where the window
    // goes first.
    auto* menu = new QMenu(list_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The text is copied out now because popup() returns at once: while the menu is open, rows may
    // be added or removed, and the index could then point to another dictation or to none.
    const QString text = index.data(HistoryListModel::entryRole).value<HistoryEntry>().text;
    menu->addAction(MenuLabel::plain(u"Copy"), menu, [text] { QGuiApplication::clipboard()->setText(text); });
    menu->popup(at);
}

void HistorySettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QSignalBlocker blocker(keepAudio_);
    keepAudio_->setChecked(KeptAudio::isEnabled(defaults_));
}

} // namespace lark
