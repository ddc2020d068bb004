/*
 * Composes text with ICU's shared NFC normalizer, which the caller must not delete, and returns it
 * unchanged when ICU fails.
 */
#include "kit/text/Normalization.h"

#include "kit/text/UnicodeStrings.h"

#include <unicode/normalizer2.h>

namespace lark::text {

QString nfc(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !normalizer) return text.toString();
    const icu::UnicodeString normalized = normalizer->normalize(toUnicode(text), status);
    if (U_FAILURE(status)) return text.toString();
    return fromUnicode(normalized);
}

bool equalNFC(QStringView a, QStringView b) {
    // Identical texts are equal without the cost of normalizing both.
    return a == b || nfc(a) == nfc(b);
}

} // namespace lark::text
