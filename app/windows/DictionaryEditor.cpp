/*
 * Shows the dictionary as a searchable list of rows and opens a sheet to add or change an entry. A
 * change of the search text and the store's entriesChanged signal both lead to refresh(), which
 * filters the store's entries into shown_ and rebuilds the rows from them. Edits run the other
 * way: a row or "Add New" reaches edit(), the sheet hands its result to store(), and the store's
 * signal brings the list up to date. Rows are therefore short-lived, and nothing should keep a
 * pointer to one across a refresh.
 */
#include "app/windows/DictionaryEditor.h"

#include "app/windows/AccessibleRole.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "app/windows/VocabRow.h"
#include "app/windows/VocabSheet.h"
#include "app/windows/WindowStyle.h"
#include "kit/dictionary/VocabularyStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lark {

DictionaryEditor::DictionaryEditor(VocabularyStore& vocabulary, QWidget* parent)
    : QWidget(parent)
    , vocabulary_(vocabulary) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 10, 10, 10);
    // A symbol may have no icon here; the label is then left out so that it takes no space in the
    // row.
    const QIcon magnifier = symbolIcon(QStringLiteral("magnifyingglass"));
    if (!magnifier.isNull()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(magnifier.pixmap(14, 14));
        searchRow->addWidget(icon);
    }
    search_ = new QLineEdit(this);
    search_->setFrame(false);
    search_->setPlaceholderText(QStringLiteral("Search dictionary"));
    search_->setAccessibleName(QStringLiteral("Search dictionary"));
    // Frameless, the field would show its focus by the text cursor alone.
    WindowStyle::setFocusFrame(*search_, "QLineEdit");
    connect(search_, &QLineEdit::textChanged, this, &DictionaryEditor::refresh);
    searchRow->addWidget(search_, 1);
    auto* add = new QPushButton(symbolIcon(QStringLiteral("plus")), QStringLiteral("Add New"), this);
    add->setToolTip(QStringLiteral("Add New (Ctrl+N)"));
    connect(add, &QPushButton::clicked, this, &DictionaryEditor::addNew);
    searchRow->addWidget(add);
    layout->addLayout(searchRow);
    auto* shortcut = new QShortcut(QKeySequence::New, this);
    // Ctrl+N works only while the focus is in this editor or one of its children, so other parts
    // of the window can use the same key.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &DictionaryEditor::addNew);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    setAccessibleRole(*divider, QAccessible::Separator);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    // The order of the pages matters: the empty note is added first and gets index 0, the
    // scrolling list gets index 1. refresh(), emptyTitle() and emptyDescription() rely on these
    // numbers.
    content_ = new QStackedWidget(this);
    auto* empty = new QWidget(content_);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    const QIcon book = symbolIcon(QStringLiteral("character.book.closed"));
    if (!book.isNull()) {
        auto* icon = new QLabel(empty);
        icon->setPixmap(book.pixmap(48, 48));
        emptyLayout->addWidget(icon, 0, Qt::AlignHCenter);
    }
    emptyTitle_ = SettingsForm::plainLabel({}, empty);
    QFont titleFont = emptyTitle_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    emptyTitle_->setFont(titleFont);
    emptyLayout->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyDescription_ = SettingsForm::plainLabel({}, empty);
    emptyDescription_->setWordWrap(true);
    emptyDescription_->setAlignment(Qt::AlignHCenter);
    emptyDescription_->setMaximumWidth(420);
    SettingsForm::setSecondary(emptyDescription_);
    emptyLayout->addWidget(emptyDescription_, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    content_->addWidget(empty);

    rows_ = new QWidget;
    setAccessibleRole(*rows_, QAccessible::List);
    rows_->setAccessibleName(QStringLiteral("Dictionary entries"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 4, 0, 4);
    rowsLayout_->setSpacing(0);
    // Tab goes from "Add New" straight to the rows.
    scroller_ = SettingsForm::scrolled(rows_, content_, QStringLiteral("Dictionary entries"));
    content_->addWidget(scroller_);
    layout->addWidget(content_, 1);

    connect(&vocabulary_, &VocabularyStore::entriesChanged, this, &DictionaryEditor::refresh);
    // The first fill comes last because refresh() uses the search field, both empty labels, the
    // row layout and the page stack.
    refresh();
}

QList<VocabularyEntry> DictionaryEditor::filtered(const QList<VocabularyEntry>& entries,
                                                  const QString& search) {
    if (search.isEmpty()) return entries;
    // Letter case is compared as the user's language folds it; accents must match.
    const QLocale locale;
    // The search is lowered once, each text as it is compared. "ÉC" becomes "éc" and finds
    // "École", but not "Ecole".
    const QString needle = locale.toLower(search);
    const auto contains = [&](const QString& text) { return locale.toLower(text).contains(needle); };
    QList<VocabularyEntry> found;
    for (const VocabularyEntry& entry : entries)
        if (contains(entry.correct) ||
            std::any_of(entry.misspellings.begin(), entry.misspellings.end(), contains))
            found << entry;
    return found;
}

void DictionaryEditor::refresh() {
    const QString search = search_->text();
    shown_ = filtered(vocabulary_.entries(), search);

    // The row with the keyboard focus hands it to the row that takes its place.
    const QList<VocabRow*> before = rows();
    // Taken before the old rows are hidden, since hiding a focused widget moves the focus on. The
    // result is -1 when the window's focus widget is not a row, and the focus is then left alone.
    const qsizetype focused = before.indexOf(qobject_cast<VocabRow*>(window()->focusWidget()));
    // Rows go later: a row's own button may be what changed the dictionary.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden now because deleteLater() waits for the event loop, and the old row would
            // otherwise stay visible beside the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item to the caller. Deleting it frees the item only, not the
        // widget it held.
        delete item;
    }
    for (const VocabularyEntry& entry : shown_) {
        auto* row = new VocabRow(entry, rows_);
        // The entry is captured by value, so the row's request does not depend on shown_, which
        // the next refresh replaces.
        connect(row, &VocabRow::editRequested, this, [this, entry] { edit(entry); });
        connect(row, &VocabRow::deleteRequested, this, [this, id = entry.id] { remove(id); });
        connect(row, &VocabRow::stepRequested, this, [this, row](int step) {
            // The position is looked up when the step arrives. A step of -1 from the first row
            // gives -1 and is ignored, as is a step past the last row.
            const QList<VocabRow*> shown = rows();
            const qsizetype next = shown.indexOf(row) + step;
            if (next >= 0 && next < shown.size()) focusRow(shown[next]);
        });
        rowsLayout_->addWidget(row);
        row->show(); // at once, also while the list is on screen
    }
    // Keeps the rows at the top. The loop above took the previous stretch out too, so it is added
    // again each time.
    rowsLayout_->addStretch(1);
    if (focused >= 0) {
        const QList<VocabRow*> after = rows();
        // The same index now belongs to the following row. If the last of three rows (index 2) was
        // removed, min(2, 1) picks the new last row.
        if (!after.isEmpty()) focusRow(after[std::min(focused, after.size() - 1)]);
    }

    // The wording depends on the search alone, so an empty dictionary with a search typed in also
    // says "No matches".
    if (search.isEmpty()) {
        emptyTitle_->setText(QStringLiteral("No dictionary entries"));
        emptyDescription_->setText(
            QStringLiteral("Add words the model should know — names, jargon, product "
                           "names — or corrections for things it keeps getting wrong."));
    } else {
        emptyTitle_->setText(QStringLiteral("No matches"));
        emptyDescription_->setText(QStringLiteral("Nothing matches “") + search + QStringLiteral("”."));
    }
    content_->setCurrentIndex(shown_.isEmpty() ? 0 : 1);
}

QList<VocabRow*> DictionaryEditor::rows() const {
    QList<VocabRow*> found;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (auto* row = qobject_cast<VocabRow*>(rowsLayout_->itemAt(i)->widget())) found << row;
    return found;
}

void DictionaryEditor::focusRow(VocabRow* row) {
    row->setFocus(Qt::OtherFocusReason);
    scroller_->ensureWidgetVisible(row, 0, 0);
}

QString DictionaryEditor::emptyTitle() const {
    return content_->currentIndex() == 0 ? emptyTitle_->text() : QString();
}

QString DictionaryEditor::emptyDescription() const {
    return content_->currentIndex() == 0 ? emptyDescription_->text() : QString();
}

void DictionaryEditor::addNew() {
    // The fresh id matches no stored entry, so edit() treats it as new and store() adds it.
    edit(VocabularyEntry{QUuid::createUuid(), QString(), QStringList()});
}

void DictionaryEditor::edit(const VocabularyEntry& entry) {
    // One sheet at a time: a second request brings the open sheet forward and leaves its entry and
    // any typing as they are.
    if (sheet_) {
        sheet_->raise();
        sheet_->activateWindow();
        return;
    }
    const QList<VocabularyEntry>& entries = vocabulary_.entries();
    const bool isNew = std::none_of(entries.begin(), entries.end(),
                                    [&](const VocabularyEntry& stored) { return stored.id == entry.id; });
    sheet_ = new VocabSheet(
        entry, isNew, [this](const VocabularyEntry& saved) { store(saved); }, this);
    // Closing the sheet deletes it, which clears the QPointer sheet_, and the next edit() can open
    // another.
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->show();
    sheet_->activateWindow();
}

void DictionaryEditor::store(const VocabularyEntry& entry) {
    // Matched by id only: an entry removed meanwhile (by another computer) comes back at the end.
    const QList<VocabularyEntry>& entries = vocabulary_.entries();
    // Looked up again at saving time instead of reusing edit()'s isNew, because the store can
    // change while the sheet is open.
    const bool stored = std::any_of(entries.begin(), entries.end(),
                                    [&](const VocabularyEntry& existing) { return existing.id == entry.id; });
    if (stored)
        vocabulary_.update(entry);
    else
        vocabulary_.add(entry);
}

void DictionaryEditor::remove(const QUuid& id) {
    // The row is not touched here; it goes when entriesChanged triggers refresh().
    vocabulary_.remove({id});
}

} // namespace lark
