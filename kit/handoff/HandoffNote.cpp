/*
 * Converts a handoff note to and from a JSON object, refusing incomplete input instead of filling
 * in defaults.
 */
#include "kit/handoff/HandoffNote.h"

#include "kit/storage/JsonCoding.h"

namespace lark {

QJsonObject HandoffNote::toJson() const {
    return QJsonObject{{"text", text}, {"date", JsonCoding::encodeDate(date)}, {"isFailure", isFailure}};
}

std::optional<HandoffNote> HandoffNote::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QDateTime> date = JsonCoding::decodeDate(object.value("date"));
    // The types are checked first because toString() and toBool() would silently turn a wrong type
    // into empty text or false.
    if (!date || !object.value("text").isString() || !object.value("isFailure").isBool()) return std::nullopt;
    return HandoffNote{object.value("text").toString(), *date, object.value("isFailure").toBool()};
}

} // namespace lark
