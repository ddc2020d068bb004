#pragma once

#include "kit/usage/AccountUsage.h"

#include <ostream>

namespace lark {

// Readable usage rows in assertion failures.
inline void PrintTo(const AccountUsage::Row& row, std::ostream* out) {
    *out << '{' << row.label.toStdString() << " | " << row.value.toStdString() << " | "
         << (row.detail ? row.detail->toStdString() : "(none)") << '}';
}

} // namespace lark
