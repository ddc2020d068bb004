#pragma once

#include "app/windows/VocabRow.h"
#include "app/windows/VocabSheet.h"
#include "kit/dictionary/VocabularyEntry.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace lark {

class VocabularyStore;

// The main window's Dictionary section: a search over the user's dictionary, its entries (or a
// note when there are none), and the sheet that adds or edits one. It keeps no data of its own:
// every change goes to the store, which saves and syncs it at once. Main thread only.
class DictionaryEditor : public QWidget {
    Q_OBJECT

public:
    explicit DictionaryEditor(VocabularyStore& vocabulary, QWidget* parent = nullptr);

    // The entries the list shows for `search`, in stored order: all for an empty search, else those
    // whose spelling or a misspelling contains the search as typed, ignoring letter case (not marks).
    static QList<VocabularyEntry> filtered(const QList<VocabularyEntry>& entries, const QString& search);

    // Opens the sheet on a new, empty entry ("Add New", Ctrl+N); nothing is stored until it saves.
    void addNew();
    // Opens the sheet on an entry of the list.
    void edit(const VocabularyEntry& entry);
    // Removes the entry at once, without confirmation.
    void remove(const QUuid& id);

    QLineEdit* searchField() const { return search_; }
    // The open sheet, or null.
    VocabSheet* sheet() const { return sheet_; }
    // The entries shown, in order.
    QList<VocabularyEntry> shownEntries() const { return shown_; }
    // Their rows, in the same order.
    QList<VocabRow*> rows() const;
    // The empty state's title and description, when it shows.
    QString emptyTitle() const;
    QString emptyDescription() const;

private:
    void refresh();
    void store(const VocabularyEntry& entry);
    void focusRow(VocabRow* row);

    VocabularyStore& vocabulary_;
    QList<VocabularyEntry> shown_;
    QPointer<VocabSheet> sheet_;

    QLineEdit* search_;
    QStackedWidget* content_;
    QLabel* emptyTitle_;
    QLabel* emptyDescription_;
    QScrollArea* scroller_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
};

} // namespace lark
