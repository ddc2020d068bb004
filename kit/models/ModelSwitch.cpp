#include "kit/models/ModelSwitch.h"

#include "kit/models/CleanupModel.h"
#include "kit/models/ModelCatalog.h"
#include "kit/models/STTProvider.h"
#include "kit/storage/JsonCoding.h"

#include <QJsonObject>

namespace lark {

namespace {

QString providerLabel(ModelSwitch::Kind kind, const QString& provider) {
    if (kind == ModelSwitch::Kind::transcription) {
        if (const auto known = fromRawValue<STTProvider>(provider)) return displayName(*known);
    } else if (const auto known = fromRawValue<CleanupModel::Provider>(provider)) {
        return displayName(*known);
    }
    return provider;
}

} // namespace

ModelSwitch ModelSwitch::make(Kind kind, const QString& fromID, const QString& toID, const QDateTime& date) {
    return ModelSwitch{kind, fromID, toID, describe(kind, fromID, toID), date};
}

QString ModelSwitch::describe(Kind kind, const QString& fromID, const QString& toID) {
    const QString provider = CatalogSection::provider(fromID);
    const CatalogSection section =
        kind == Kind::transcription ? ModelCatalog::transcription() : ModelCatalog::cleanup();
    const auto nameOf = [&](const QString& id) -> QString {
        if (const std::optional<CatalogEntry> entry = section.entry(id); entry && entry->name)
            return *entry->name;
        return id.mid(provider.size() + 1);
    };
    const QString label = providerLabel(kind, provider);
    const QString switched = kind == Kind::transcription ? QStringLiteral("; switched to ")
                                                         : QStringLiteral("; AI cleanup switched to ");
    return label + QStringLiteral(" retired ") + nameOf(fromID) + switched + nameOf(toID) + QLatin1Char('.');
}

QJsonValue ModelSwitch::toJson() const {
    return QJsonObject{{"kind", rawValue(kind)},
                       {"fromID", fromID},
                       {"toID", toID},
                       {"message", message},
                       {"date", JsonCoding::encodeDate(date)}};
}

std::optional<ModelSwitch> ModelSwitch::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<Kind> kind = fromRawValue<Kind>(object.value("kind").toString());
    const std::optional<QDateTime> date = JsonCoding::decodeDate(object.value("date"));
    if (!kind || !date || !object.value("fromID").isString() || !object.value("toID").isString() ||
        !object.value("message").isString())
        return std::nullopt;
    return ModelSwitch{*kind, object.value("fromID").toString(), object.value("toID").toString(),
                       object.value("message").toString(), *date};
}

} // namespace lark
