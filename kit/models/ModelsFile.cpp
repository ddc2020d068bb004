/*
 * Turns the bytes of a catalog file into typed records in two stages. parse() checks the JSON and
 * its schema number, then parseSection() hands each item to parseItem(), which yields a Patch or
 * nothing. One bad item therefore costs only itself and leaves a label behind. buildCatalog() runs
 * the same parser, then lets buildSection() turn that leniency into errors: a missing section, a
 * rejected label, an incomplete entry, a dangling successor or an unusable default throws
 * ParseError. The functions keep no state between calls.
 */
#include "kit/models/ModelsFile.h"

#include "kit/models/CleanupModel.h"
#include "kit/models/STTProvider.h"
#include "kit/storage/JsonCoding.h"
#include "kit/text/Graphemes.h"
#include "kit/text/Trimming.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace lark::ModelsFile {

namespace {

// The provider is looked up in the enumeration of the section's own kind, so a name has to be
// known to that section and not just to the other one.
bool isProviderOf(SectionKind kind, const QString& provider) {
    return kind == SectionKind::transcription ? fromRawValue<STTProvider>(provider).has_value()
                                              : fromRawValue<CleanupModel::Provider>(provider).has_value();
}

// These are also the keys parse() reads, so missingSection names the section as the file spells
// it.
QString sectionName(SectionKind kind) {
    return kind == SectionKind::transcription ? QStringLiteral("transcription") : QStringLiteral("cleanup");
}

// A JSON value as the plain text of a rejection label: a string as it stands.
QString plainText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers print without an exponent, so 3.0 gives "3". Below 1e15 a double holds
        // every integer exactly and the cast to qint64 cannot overflow.
        if (number == std::trunc(number) && std::abs(number) < 1e15) return QString::number(qint64(number));
        // Seventeen significant digits tell any two doubles apart, at the price of long labels:
        // 0.1 prints as 0.10000000000000001.
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("?");
}

// Works on items that failed any check, so neither key may be assumed present or a string. An item
// with only "id": 5 is labelled "?/5", while an explicit null shows as "null".
QString label(const QJsonObject& item) {
    const auto part = [&](const char* key) {
        return item.contains(key) ? plainText(item.value(key)) : QStringLiteral("?");
    };
    return part("provider") + QLatin1Char('/') + part("id");
}

// A finite number that is not a Boolean (QJsonValue keeps Booleans apart already).
std::optional<double> finiteNumber(const QJsonValue& value) {
    if (!value.isDouble() || !std::isfinite(value.toDouble())) return std::nullopt;
    return value.toDouble();
}

// Optional text field with a length limit in user-perceived characters, counted untrimmed.
bool readText(const QJsonObject& item, const char* key, qsizetype maxLength, std::optional<QString>& out) {
    if (!item.contains(key)) return true;
    const QJsonValue value = item.value(key);
    if (!value.isString()) return false;
    const QString text = value.toString();
    if (text::trimWhitespace(text).isEmpty() || text::graphemeCount(text) > maxLength) return false;
    out = text;
    return true;
}

bool readChoice(const QJsonObject& object, const char* key, const QStringList& allowed,
                std::optional<QString>& out) {
    if (!object.contains(key)) return true;
    const QJsonValue value = object.value(key);
    if (!value.isString() || !allowed.contains(value.toString())) return false;
    out = value.toString();
    return true;
}

// An optional field holding one of an enumeration's raw values.
template <typename Enum> bool readCase(const QJsonObject& object, const char* key, std::optional<Enum>& out) {
    if (!object.contains(key)) return true;
    // toString() gives an empty string for a value that is not a string, so wrong types go through
    // the same lookup as unknown names.
    out = fromRawValue<Enum>(object.value(key).toString());
    return out.has_value();
}

// Only the options of the section's own kind are read; a "temperature" in a transcription item is
// ignored rather than refused. An empty request object still sets `out`, which differs from no
// request at all: in a merge it replaces the entry's options with unset ones.
bool readRequest(const QJsonObject& item, SectionKind kind, std::optional<RequestOptions>& out) {
    if (!item.contains("request")) return true;
    const QJsonValue value = item.value("request");
    if (!value.isObject()) return false;
    const QJsonObject request = value.toObject();
    RequestOptions options;
    if (kind == SectionKind::transcription) {
        if (!readCase(request, "glossary", options.glossary)) return false;
    } else {
        if (request.contains("temperature")) {
            const std::optional<double> temperature = finiteNumber(request.value("temperature"));
            // Both bounds are allowed, so 0 and 2 pass. The same holds for 64 and 8192 below.
            if (!temperature || *temperature < 0 || *temperature > 2) return false;
            options.temperature = temperature;
        }
        if (request.contains("maxTokens")) {
            const std::optional<qint64> maxTokens = JsonCoding::decodeInteger(request.value("maxTokens"));
            if (!maxTokens || *maxTokens < 64 || *maxTokens > 8192) return false;
            options.maxTokens = maxTokens;
        }
        if (!readChoice(request, "maxTokensField", {"max_tokens", "max_completion_tokens"},
                        options.maxTokensField) ||
            !readChoice(request, "reasoningEffort", {"none", "minimal", "low", "medium", "high"},
                        options.reasoningEffort) ||
            !readChoice(request, "effort", {"low", "medium", "high", "max"}, options.effort))
            return false;
    }
    // Assigned only after every check has passed, so a refused request leaves `out` untouched.
    out = options;
    return true;
}

// Expects a provider the caller has already checked against the section. Any faulty field drops
// the whole item, so a Patch never carries just the valid half of an item.
std::optional<Patch> parseItem(const QJsonObject& item, const QString& provider, SectionKind kind) {
    Patch patch;
    patch.provider = provider;

    const QJsonValue id = item.value("id");
    if (!id.isString() || !isValidModelID(id.toString())) return std::nullopt;
    patch.modelID = id.toString();

    if (!readText(item, "name", 80, patch.name)) return std::nullopt;
    if (!readCase(item, "status", patch.status)) return std::nullopt;

    if (item.contains("pricePerHour")) {
        // A field of the other kind of section rejects the item here, unlike the options inside
        // "request".
        if (kind == SectionKind::cleanup) return std::nullopt;
        const std::optional<double> price = finiteNumber(item.value("pricePerHour"));
        if (!price || *price < 0 || *price >= 100) return std::nullopt;
        patch.pricePerHour = price;
    }
    if (item.contains("note")) {
        if (kind == SectionKind::transcription) return std::nullopt;
        if (!readText(item, "note", 200, patch.note)) return std::nullopt;
    }
    if (item.contains("successor")) {
        const QJsonValue value = item.value("successor");
        if (!value.isString()) return std::nullopt;
        const QString successor = value.toString();
        // Split at the first slash, because model ids may contain slashes themselves: "groq/a/b"
        // is provider "groq" and model "a/b". The successor must stay with the same provider and
        // may not be the item itself. Whether it exists is checked later, once all entries are
        // known.
        const qsizetype slash = successor.indexOf(QLatin1Char('/'));
        if (slash < 0 || successor.left(slash) != provider || !isValidModelID(successor.mid(slash + 1)) ||
            successor == patch.id())
            return std::nullopt;
        patch.successor = successor;
    }
    if (!readRequest(item, kind, patch.request)) return std::nullopt;
    return patch;
}

std::optional<ParsedSection> parseSection(const QJsonValue& value, SectionKind kind) {
    // An absent section arrives as an undefined value and ends here too, so callers cannot tell it
    // from a malformed one.
    if (!value.isObject() || !value.toObject().value("models").isArray()) return std::nullopt;
    const QJsonObject object = value.toObject();

    ParsedSection section;
    QSet<QString> accepted;
    for (const QJsonValue element : object.value("models").toArray()) {
        if (!element.isObject()) {
            section.rejected.append(QStringLiteral("(not an object)"));
            continue;
        }
        const QJsonObject item = element.toObject();
        const QJsonValue provider = item.value("provider");
        if (!provider.isString() || !isProviderOf(kind, provider.toString())) {
            section.rejected.append(label(item));
            continue;
        }
        const std::optional<Patch> patch = parseItem(item, provider.toString(), kind);
        // The first valid item with an id wins and later ones are rejected. An id counts as taken
        // only after its item has parsed, so a faulty item does not block a correct one further
        // down.
        if (!patch || accepted.contains(patch->id())) {
            section.rejected.append(label(item));
            continue;
        }
        accepted.insert(patch->id());
        section.patches.append(*patch);
    }
    // Taken as it stands, even if no patch has this id; buildSection() and the merge each check it
    // in their own way.
    if (object.value("default").isString()) section.defaultID = object.value("default").toString();
    return section;
}

QString kindName(ParseError::Kind kind) {
    switch (kind) {
    case ParseError::Kind::wrongSchema:
        return QStringLiteral("wrongSchema");
    case ParseError::Kind::missingSection:
        return QStringLiteral("missingSection");
    case ParseError::Kind::badEntry:
        return QStringLiteral("badEntry");
    case ParseError::Kind::badDefault:
        return QStringLiteral("badDefault");
    case ParseError::Kind::notJSON:
        return QStringLiteral("notJSON");
    }
    // Reached only by a value outside the enumeration, since the switch covers each case.
    return {};
}

} // namespace

ParseError::ParseError(Kind kind, QString value, std::optional<qint64> schema)
    : kind_(kind)
    , value_(std::move(value))
    , schema_(schema) {
    // what() hands out a plain char pointer, so the text needs a buffer that lives as long as the
    // exception. It is built in the body because describe() reads the members initialized above.
    what_ = describe().toStdString();
}

QString ParseError::describe() const {
    switch (kind_) {
    case Kind::notJSON:
        return kindName(kind_);
    case Kind::wrongSchema:
        return schema_ ? QStringLiteral("wrongSchema(%1)").arg(*schema_) : QStringLiteral("wrongSchema(nil)");
    default:
        // Both arguments go into one arg() call, which substitutes them in a single pass, so a
        // "%1" inside the file's own text stays literal.
        return QStringLiteral("%1(\"%2\")").arg(kindName(kind_), value_);
    }
}

// Slashes are allowed inside but not at either end, so "a/b" passes and "/a" or "a/" does not.
// Letters and digits are ASCII only, which rules out look-alike characters and blanks.
bool isValidModelID(const QString& text) {
    if (text.isEmpty() || text.size() > 128) return false;
    if (text.startsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('/'))) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                             u == '.' || u == '_' || u == ':' || u == '/' || u == '-';
        if (!allowed) return false;
    }
    return true;
}

Parsed parse(const QByteArray& bytes) {
    const std::optional<QJsonDocument> document = JsonCoding::parseStrict(bytes);
    if (!document || !document->isObject()) throw ParseError::notJSON();
    const QJsonObject root = document->object();

    const std::optional<qint64> found = JsonCoding::decodeInteger(root.value("schema"));
    // The schema is settled before any section is read, so a file of another format yields no
    // partial result.
    if (!found || *found != schema) throw ParseError::wrongSchema(found);

    Parsed parsed;
    if (root.value("updated").isString()) parsed.updated = root.value("updated").toString();
    parsed.transcription = parseSection(root.value("transcription"), SectionKind::transcription);
    parsed.cleanup = parseSection(root.value("cleanup"), SectionKind::cleanup);
    return parsed;
}

bool isComplete(const CatalogEntry& entry, SectionKind kind) {
    // A retired entry may lack a name and price, since it can serve merely as a pointer to its
    // successor.
    if (entry.status == ModelStatus::retired) return true;
    return entry.name && (kind == SectionKind::cleanup || entry.pricePerHour);
}

std::optional<CatalogEntry> entryIfComplete(const Patch& patch, SectionKind kind) {
    // Initialized by position, so this list must follow the field order of CatalogEntry. A patch
    // without a status counts as current.
    const CatalogEntry entry{
        patch.provider,     patch.modelID, patch.name,      patch.status.value_or(ModelStatus::current),
        patch.pricePerHour, patch.note,    patch.successor, patch.request.value_or(RequestOptions{})};
    if (!isComplete(entry, kind)) return std::nullopt;
    return entry;
}

// The checks run in a fixed order and stop at the first failure, so the error names one fault even
// if the section has several.
CatalogSection buildSection(const std::optional<ParsedSection>& section, SectionKind kind) {
    if (!section) throw ParseError::missingSection(sectionName(kind));
    if (!section->rejected.isEmpty()) throw ParseError::badEntry(section->rejected.first());

    CatalogSection built;
    for (const Patch& patch : section->patches) {
        const std::optional<CatalogEntry> entry = entryIfComplete(patch, kind);
        if (!entry) throw ParseError::badEntry(patch.id());
        built.entries.append(*entry);
    }
    // Needs its own pass after all entries are built, because a successor may stand later in the
    // file than the entry that names it.
    for (const CatalogEntry& entry : built.entries)
        if (entry.successor && !built.entry(*entry.successor))
            throw ParseError::badEntry(entry.id() + QStringLiteral(" → missing ") + *entry.successor);

    if (!section->defaultID) throw ParseError::badDefault(QStringLiteral("(none)"));
    const std::optional<CatalogEntry> defaultEntry = built.entry(*section->defaultID);
    // The default has to be a current entry by its exact id; a deprecated or retired one is
    // refused, even if it names a successor.
    if (!defaultEntry || defaultEntry->status != ModelStatus::current)
        throw ParseError::badDefault(*section->defaultID);
    built.defaultID = *section->defaultID;
    return built;
}

ModelCatalogData buildCatalog(const QByteArray& bytes) {
    const Parsed parsed = parse(bytes);
    ModelCatalogData catalog;
    catalog.transcription = buildSection(parsed.transcription, SectionKind::transcription);
    catalog.cleanup = buildSection(parsed.cleanup, SectionKind::cleanup);
    catalog.updated = parsed.updated;
    return catalog;
}

} // namespace lark::ModelsFile
