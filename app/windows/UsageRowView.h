#pragma once

#include "kit/usage/AccountUsage.h"

#include <QWidget>

namespace lark {

// One usage line: the label on the left, the value on the right with its detail, if any, under it.
class UsageRowView : public QWidget {
    Q_OBJECT

public:
    explicit UsageRowView(const AccountUsage::Row& row, QWidget* parent = nullptr);
};

} // namespace lark
