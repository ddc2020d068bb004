#pragma once

#include "kit/history/HistoryEntry.h"
#include "kit/history/HistoryStore.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

namespace lark {

// The history as a list model, newest first, for the windows that list dictations. The store tells
// which rows came and went, so a new dictation is one row inserted and a deletion one row removed, and
// the views keep their selection and place. The entries are read from the store, not copied. Main
// thread only.
//
// A view lays out every row it holds after each change, so the model holds the newest `page` entries
// at first and a page more each time a view scrolls to its end (fetchMore): a new dictation costs the
// same on a history of any length. The rows held are always the newest ones, in the store's order.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        idRole = Qt::UserRole,
        // The whole HistoryEntry.
        entryRole,
        // The text composed and case-folded, as the search compares it.
        searchTextRole,
        // The entry's kept audio file, or an invalid QVariant while none is kept.
        audioRole,
    };

    static constexpr qsizetype pageRows = 200;

    explicit HistoryListModel(HistoryStore& history, qsizetype page = pageRows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Holds every entry: a search looks through the whole history.
    void fetchAll();
    // Holds the entries down to `id`'s; its row, or -1 when the history has none under that id.
    int fetchThrough(const QUuid& id);

    const HistoryEntry& entry(int row) const { return history_.entries()[row]; }
    // The row of `id` among those held, or -1.
    int row(const QUuid& id) const;
    // The kept audio is looked up again when next asked (it is kept and pruned beside the history).
    void forgetAudio();

private:
    // What is worked out for a row when first needed: most rows are never searched or drawn.
    struct Row {
        mutable std::optional<QString> searchText;
        mutable std::optional<std::optional<QString>> audio;
        mutable unsigned audioGeneration = 0;
    };

    void follow(const HistoryStore::Change& change);
    // Holds the entries down to row `last` of the store.
    void holdThrough(qsizetype last);
    // Starts over with as many rows as were held, at least a page.
    void reset();

    HistoryStore& history_;
    const qsizetype page_;
    // One per entry held: the store's first rows_.size() entries.
    QList<Row> rows_;
    unsigned audioGeneration_ = 1;
};

} // namespace lark
