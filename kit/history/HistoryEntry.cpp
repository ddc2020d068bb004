/*
 * Converts a history entry to and from JSON and derives readable labels from its stored model,
 * cleanup and tone values. Both JSON directions walk one table of optional fields, while id, text,
 * date and the unconfirmed flag are handled by hand. Model labels look an id up in a catalog and
 * fall back to the tail of the id, so an id no catalog lists still gets a name.
 */
#include "kit/history/HistoryEntry.h"

#include "kit/models/CleanupCatalog.h"
#include "kit/models/STTCatalog.h"
#include "kit/storage/JsonCoding.h"

#include <QJsonDocument>
#include <QStringList>

#include <array>

namespace lark {

namespace {
using OptionalField = OptionalText HistoryEntry::*;
struct Field {
    const char* key;
    OptionalField member;
};
// An optional text field missing from this table would be neither written nor read back. The keys
// are part of the stored format: under a renamed key, values in existing files would be ignored.
constexpr std::array<Field, 6> optionalFields{{
    {"targetApp", &HistoryEntry::targetApp},
    {"raw", &HistoryEntry::raw},
    {"device", &HistoryEntry::device},
    {"model", &HistoryEntry::model},
    {"cleanup", &HistoryEntry::cleanup},
    {"tone", &HistoryEntry::tone},
}};

// `text` split at `separator` at most once, empty pieces left out (leading separators give only empty
// pieces and so do not use up the one split).
QStringList splitOnce(const QString& text, QChar separator) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == separator)
        ++start;
    if (start == text.size()) return {};
    const qsizetype at = text.indexOf(separator, start);
    if (at < 0) return {text.mid(start)};
    QStringList pieces{text.mid(start, at - start)};
    // A separator at the very end adds no second piece, so "a/" gives just "a".
    if (at + 1 < text.size()) pieces << text.mid(at + 1);
    return pieces;
}

// Only the first slash splits: "a/b/c" gives "b/c", and an id without a slash comes back whole. An
// id of nothing but slashes has no pieces and is returned as it is.
QString idTail(const QString& modelID) {
    const QStringList pieces = splitOnce(modelID, '/');
    return pieces.isEmpty() ? modelID : pieces.last();
}

// "Model X (fast)" shows as "Model X".
QString withoutTrailingParenthesis(const QString& name) {
    if (name.size() < 3 || !name.endsWith(')')) return name;
    // The earliest " (" after which the closing parenthesis is the only one.
    const qsizetype inner = name.lastIndexOf(')', name.size() - 2);
    // For "A (b) (c)" the search starts after the parenthesis that closes "b", so only " (c)" is
    // cut and "A (b)" remains.
    const qsizetype open = name.indexOf(" (", inner + 1);
    return open < 0 ? name : name.left(open);
}

// Current models come first, then the retired names, so that entries made with a model since
// withdrawn keep a proper label.
QString cleanupModelName(const QString& modelID) {
    for (const CleanupModel& model : CleanupCatalog::models())
        if (model.id() == modelID) return withoutTrailingParenthesis(model.displayName);
    const QMap<QString, QString> retired = CleanupCatalog::retiredNames();
    if (const auto found = retired.find(modelID); found != retired.end())
        return withoutTrailingParenthesis(*found);
    return idTail(modelID);
}
} // namespace

std::optional<QString> HistoryEntry::modelLabel() const {
    if (!model || model->isEmpty()) return std::nullopt;
    for (const STTModel& candidate : STTCatalog::models())
        if (candidate.id() == *model) return candidate.displayName;
    return idTail(*model);
}

std::optional<HistoryEntry::CleanupLabel> HistoryEntry::cleanupLabel() const {
    if (!cleanup || cleanup->isEmpty()) return std::nullopt;
    // These fixed values contain no space, so they must be matched before the split below, which
    // would take them for model ids.
    if (*cleanup == "off") return CleanupLabel{"Cleanup off", false};
    if (*cleanup == "basic") return CleanupLabel{"Basic cleanup", false};
    if (*cleanup == QString::fromUtf8("no-key\u2192basic")) return CleanupLabel{"Basic (no key)", true};
    // The value is a model id, optionally followed by a space and the reason for falling back.
    // "x/m guard-rejected" gives "Basic (m guard)" when no catalog lists the id; any other reason
    // reads "failed".
    const QStringList pieces = splitOnce(*cleanup, ' ');
    if (pieces.isEmpty()) return std::nullopt;
    const QString name = cleanupModelName(pieces.first());
    if (pieces.size() == 1) return CleanupLabel{name, false};
    const QString reason = pieces.at(1).startsWith("guard-rejected") ? "guard" : "failed";
    return CleanupLabel{"Basic (" + name + " " + reason + ")", true};
}

std::optional<QString> HistoryEntry::toneLabel() const {
    if (tone == "formal") return QStringLiteral("Formal");
    if (tone == "casual") return QStringLiteral("Casual");
    if (tone == "illiterate") return QStringLiteral("Illiterate");
    return std::nullopt;
}

QJsonObject HistoryEntry::toJson() const {
    QJsonObject object{
        {"id", JsonCoding::encodeUuid(id)}, {"text", text}, {"date", JsonCoding::encodeDate(date)}};
    for (const Field& field : optionalFields)
        if (const std::optional<QString>& value = this->*field.member) object.insert(field.key, *value);
    if (unconfirmed) object.insert("unconfirmed", true);
    return object;
}

std::optional<HistoryEntry> HistoryEntry::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QUuid> id = JsonCoding::decodeUuid(object.value("id"));
    const QJsonValue text = object.value("text");
    const std::optional<QDateTime> date = JsonCoding::decodeDate(object.value("date"));
    if (!id || !text.isString() || !date) return std::nullopt;
    HistoryEntry entry{*id, text.toString(), *date};
    for (const Field& field : optionalFields) {
        const auto found = object.find(field.key);
        // An absent key leaves the field unset, whereas a key holding JSON null is not a string
        // and rejects the whole entry.
        if (found == object.end()) continue;
        if (!found->isString()) return std::nullopt;
        entry.*field.member = found->toString();
    }
    if (const auto found = object.find("unconfirmed"); found != object.end()) {
        if (!found->isBool()) return std::nullopt;
        entry.unconfirmed = found->toBool();
    }
    return entry;
}

QByteArray HistoryEntry::encoded() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

} // namespace lark
