#include "kit/update/SystemError.h"

#include "kit/update/UpdateFailure.h"

#include <cstring>

namespace lark::SystemError {

QString describe(int error) {
    QString text = QString::fromLocal8Bit(std::strerror(error));
    // "Permission denied" → "permission denied"; an acronym such as "EOF" keeps its case.
    if (text.size() > 1 && text.at(0).isUpper() && text.at(1).isLower()) text[0] = text.at(0).toLower();
    return text;
}

void fail(const QString& what, int error) {
    throw UpdateFailure(what + QStringLiteral(": ") + describe(error));
}

} // namespace lark::SystemError
