#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lark::text {

// The text of bytes that are valid UTF-8; nothing for anything else (no replacement characters).
std::optional<QString> strictUtf8(const QByteArray& bytes);

} // namespace lark::text
