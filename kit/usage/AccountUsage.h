#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace lark {

// One provider's account usage for the current calendar month, as finished display texts.
struct AccountUsage {
    // One displayed line.
    struct Row {
        QString label;                 // left column, shown as plain text
        QString value;                 // the main figure, right-aligned
        std::optional<QString> detail; // a smaller line under the value

        // Tells rows of one list apart: the label immediately followed by the value.
        QString id() const { return label + value; }
        bool operator==(const Row&) const = default;
    };

    QList<Row> summary;  // lines about the whole account, in display order
    QList<Row> perModel; // one line per model, in display order

    bool isEmpty() const { return summary.isEmpty() && perModel.isEmpty(); }
};

inline size_t qHash(const AccountUsage::Row& row, size_t seed = 0) {
    seed = qHashMulti(seed, row.label, row.value, row.detail.has_value());
    return row.detail ? qHash(*row.detail, seed) : seed;
}

} // namespace lark
