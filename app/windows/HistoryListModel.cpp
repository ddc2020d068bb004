#include "app/windows/HistoryListModel.h"

#include "kit/history/KeptAudio.h"
#include "kit/text/CaseMapping.h"

#include <QHash>
#include <QSet>

namespace lark {

HistoryListModel::HistoryListModel(HistoryStore& history, QObject* parent)
    : QAbstractListModel(parent)
    , history_(history) {
    rows_.reserve(history_.entries().size());
    for (const HistoryEntry& entry : history_.entries())
        rows_.append(Row(entry));
    connect(&history_, &HistoryStore::entriesChanged, this, &HistoryListModel::update);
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
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.entry.text;
    case idRole:
        return row.entry.id;
    case entryRole:
        return QVariant::fromValue(row.entry);
    case searchTextRole:
        if (!row.searchText) row.searchText = text::searchFolded(row.entry.text);
        return *row.searchText;
    case audioRole:
        if (!row.audio || row.audioGeneration != audioGeneration_) {
            row.audio = KeptAudio::url(row.entry.id);
            row.audioGeneration = audioGeneration_;
        }
        return *row.audio ? QVariant(**row.audio) : QVariant();
    default:
        return {};
    }
}

int HistoryListModel::row(const QUuid& id) const {
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].entry.id == id) return int(i);
    return -1;
}

void HistoryListModel::forgetAudio() {
    ++audioGeneration_;
}

void HistoryListModel::update() {
    forgetAudio();
    const QList<HistoryEntry>& next = history_.entries();
    QSet<QUuid> nextIDs;
    nextIDs.reserve(next.size());
    for (const HistoryEntry& entry : next)
        nextIDs.insert(entry.id);

    // Gone rows, from the end so that the rows before keep their numbers; neighbours go together.
    for (qsizetype last = rows_.size() - 1; last >= 0;) {
        if (nextIDs.contains(rows_[last].entry.id)) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !nextIDs.contains(rows_[first - 1].entry.id))
            --first;
        beginRemoveRows({}, int(first), int(last));
        rows_.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    QHash<QUuid, qsizetype> kept;
    kept.reserve(rows_.size());
    for (qsizetype i = 0; i < rows_.size(); ++i)
        kept.insert(rows_[i].entry.id, i);
    // The history keeps its order, so the rows left come in the same order; should they not, the
    // list starts over rather than show a wrong order.
    qsizetype expected = 0;
    for (const HistoryEntry& entry : next) {
        const auto found = kept.constFind(entry.id);
        if (found == kept.cend()) continue;
        if (*found != expected++) {
            beginResetModel();
            rows_.clear();
            for (const HistoryEntry& each : next)
                rows_.append(Row(each));
            endResetModel();
            return;
        }
    }

    // New rows between the kept ones; neighbours come together.
    qsizetype at = 0;
    for (qsizetype i = 0; i < next.size();) {
        if (kept.contains(next[i].id)) {
            if (!(rows_[at].entry == next[i])) {
                rows_[at] = Row(next[i]);
                emit dataChanged(index(int(at)), index(int(at)));
            }
            ++at;
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < next.size() && !kept.contains(next[last + 1].id))
            ++last;
        const qsizetype count = last - i + 1;
        beginInsertRows({}, int(at), int(at + count - 1));
        rows_.insert(at, count, Row());
        for (qsizetype j = 0; j < count; ++j)
            rows_[at + j] = Row(next[i + j]);
        endInsertRows();
        at += count;
        i = last + 1;
    }
}

} // namespace lark
