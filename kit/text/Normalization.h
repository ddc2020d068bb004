#pragma once

#include <QString>
#include <QStringView>

// Canonical composition, so that texts that look the same compare the same ("é" as one code point or
// as "e" plus a combining accent).
namespace lark::text {

QString nfc(QStringView text);
bool equalNFC(QStringView a, QStringView b);

} // namespace lark::text
