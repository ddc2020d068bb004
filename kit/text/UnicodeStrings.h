#pragma once

#include <QString>

#include <unicode/unistr.h>

// Conversions between Qt's and ICU's UTF-16 strings, for use inside kit/text and the text rules only.
namespace lark {

// A read-only ICU view of the QString's buffer: valid only while `text` lives unchanged.
inline icu::UnicodeString unicodeAlias(const QString& text) {
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

inline icu::UnicodeString toUnicode(QStringView text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

inline QString fromUnicode(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace lark
