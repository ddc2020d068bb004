#include "app/windows/HistoryListModel.h"

#include "kit/history/KeptAudio.h"
#include "kit/text/CaseMapping.h"

#include <algorithm>

namespace lark {

HistoryListModel::HistoryListModel(HistoryStore& history, qsizetype page, QObject* parent)
    : QAbstractListModel(parent)
    , history_(history)
    , page_(std::max<qsizetype>(page, 1))
    , rows_(std::min(history_.entries().size(), page_)) {
    connect(&history_, &HistoryStore::rowsChanged, this, &HistoryListModel::follow);
    // A row drawn before its audio was written showed no play button: it is asked again.
    connect(&history_, &HistoryStore::audioKept, this, [this](const QUuid& id) {
        forgetAudio();
        if (const int at = row(id); at >= 0) emit dataChanged(index(at), index(at), {audioRole});
    });
}

int HistoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    // Asked in the middle of following a change, a row may not be in the store yet.
    if (!index.isValid() || index.row() >= rows_.size() || index.row() >= history_.entries().size())
        return {};
    const Row& row = rows_[index.row()];
    const HistoryEntry& entry = history_.entries()[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return entry.text;
    case idRole:
        return entry.id;
    case entryRole:
        return QVariant::fromValue(entry);
    case searchTextRole:
        if (!row.searchText) row.searchText = text::searchFolded(entry.text);
        return *row.searchText;
    case audioRole:
        if (!row.audio || row.audioGeneration != audioGeneration_) {
            row.audio = KeptAudio::url(entry.id);
            row.audioGeneration = audioGeneration_;
        }
        return *row.audio ? QVariant(**row.audio) : QVariant();
    default:
        return {};
    }
}

bool HistoryListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && rows_.size() < history_.entries().size();
}

void HistoryListModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) holdThrough(std::min(rows_.size() + page_, history_.entries().size()) - 1);
}

void HistoryListModel::fetchAll() {
    holdThrough(history_.entries().size() - 1);
}

int HistoryListModel::fetchThrough(const QUuid& id) {
    if (!history_.contains(id)) return -1;
    const QList<HistoryEntry>& entries = history_.entries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].id != id) continue;
        holdThrough(i);
        return int(i);
    }
    return -1;
}

void HistoryListModel::holdThrough(qsizetype last) {
    if (last < rows_.size()) return;
    beginInsertRows({}, int(rows_.size()), int(last));
    rows_.resize(last + 1);
    endInsertRows();
}

void HistoryListModel::reset() {
    beginResetModel();
    rows_ = QList<Row>(std::min(history_.entries().size(), std::max(rows_.size(), page_)));
    endResetModel();
}

// Newest first: the entry a change is about is near the top.
int HistoryListModel::row(const QUuid& id) const {
    if (!history_.contains(id)) return -1;
    const QList<HistoryEntry>& entries = history_.entries();
    for (qsizetype i = 0; i < std::min(entries.size(), rows_.size()); ++i)
        if (entries[i].id == id) return int(i);
    return -1;
}

void HistoryListModel::forgetAudio() {
    ++audioGeneration_;
}

void HistoryListModel::follow(const HistoryStore::Change& change) {
    forgetAudio();
    if (change.reset) {
        reset();
        return;
    }
    // Gone rows, from the end so that the rows before keep their numbers; neighbours go together.
    for (qsizetype last = change.removed.size() - 1; last >= 0;) {
        qsizetype first = last;
        while (first > 0 && change.removed[first - 1] == change.removed[first] - 1)
            --first;
        const qsizetype from = change.removed[first];
        const qsizetype count = std::min(last - first + 1, rows_.size() - from);
        if (count > 0) {
            beginRemoveRows({}, int(from), int(from + count - 1));
            rows_.remove(from, count);
            endRemoveRows();
        }
        last = first - 1;
    }
    // New rows between the kept ones, from the top, so that each lands where the store has it.
    for (qsizetype first = 0; first < change.inserted.size();) {
        qsizetype last = first;
        while (last + 1 < change.inserted.size() && change.inserted[last + 1] == change.inserted[last] + 1)
            ++last;
        const qsizetype at = change.inserted[first];
        const qsizetype count = last - first + 1;
        // Rows that come after those held wait for a fetch, so the rows held stay the store's first.
        if (at <= rows_.size()) {
            beginInsertRows({}, int(at), int(at + count - 1));
            rows_.insert(at, count, Row());
            endInsertRows();
        }
        first = last + 1;
    }
    // Should the two ever disagree, the list starts over rather than show wrong rows.
    if (rows_.size() > history_.entries().size()) reset();
}

} // namespace lark
