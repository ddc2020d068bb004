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

    explicit HistoryListModel(HistoryStore& history, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const HistoryEntry& entry(int row) const { return history_.entries()[row]; }
    // The row of `id`, or -1.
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

    HistoryStore& history_;
    QList<Row> rows_;
    unsigned audioGeneration_ = 1;
};

} // namespace lark
