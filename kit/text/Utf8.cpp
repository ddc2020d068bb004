/*
 * Decodes bytes as UTF-8 in one stateless pass and drops the result on any error.
 */
#include "kit/text/Utf8.h"

#include <QStringDecoder>

namespace lark::text {

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The error state is set while the QString is built, so this check must follow it.
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace lark::text
