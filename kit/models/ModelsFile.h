#pragma once

#include "kit/models/ModelCatalogData.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

// The catalog file format (schema 1): the parser, its records, the strict build of the built-in file
// and the merge that lays a downloaded file over a base catalog.
namespace lark::ModelsFile {

constexpr int schema = 1;

enum class SectionKind { transcription, cleanup };

// One model item as the file gives it; an unset field was not in the file.
struct Patch {
    QString provider;
    QString modelID;
    std::optional<QString> name;
    std::optional<ModelStatus> status;
    std::optional<double> pricePerHour;
    std::optional<QString> note;
    std::optional<QString> successor;
    std::optional<RequestOptions> request;

    QString id() const { return provider + QLatin1Char('/') + modelID; }
    bool operator==(const Patch&) const = default;
};

struct ParsedSection {
    std::optional<QString> defaultID;
    QList<Patch> patches; // file order
    QStringList rejected; // one label per rejected item, file order
    bool operator==(const ParsedSection&) const = default;
};

struct Parsed {
    std::optional<QString> updated;
    std::optional<ParsedSection> transcription;
    std::optional<ParsedSection> cleanup;
};

// A catalog file that cannot be used. Carries no user-facing text: the built-in file stops the
// program with describe(), and a downloaded one is dropped silently.
class ParseError : public std::exception {
public:
    enum class Kind { wrongSchema, missingSection, badEntry, badDefault, notJSON };

    static ParseError wrongSchema(std::optional<qint64> found) {
        return ParseError(Kind::wrongSchema, {}, found);
    }
    static ParseError missingSection(const QString& section) {
        return ParseError(Kind::missingSection, section);
    }
    static ParseError badEntry(const QString& label) { return ParseError(Kind::badEntry, label); }
    static ParseError badDefault(const QString& id) { return ParseError(Kind::badDefault, id); }
    static ParseError notJSON() { return ParseError(Kind::notJSON); }

    Kind kind() const { return kind_; }
    // The text value of missingSection, badEntry and badDefault.
    const QString& value() const { return value_; }
    // The schema value found (wrongSchema), when it was an integer.
    std::optional<qint64> schemaFound() const { return schema_; }

    // The case and its value, e.g. badDefault("(none)").
    QString describe() const;
    const char* what() const noexcept override { return what_.c_str(); }

    bool operator==(const ParseError& other) const {
        return kind_ == other.kind_ && value_ == other.value_ && schema_ == other.schema_;
    }

private:
    explicit ParseError(Kind kind, QString value = {}, std::optional<qint64> schema = std::nullopt);

    Kind kind_;
    QString value_;
    std::optional<qint64> schema_;
    std::string what_;
};

// Reads a catalog file; throws ParseError (notJSON, wrongSchema). Faulty items are rejected one by
// one into their section's `rejected` labels.
Parsed parse(const QByteArray& bytes);

// The strict check of one section of the built-in file; throws ParseError.
CatalogSection buildSection(const std::optional<ParsedSection>& section, SectionKind kind);

// The strict build of a whole built-in file; throws ParseError.
ModelCatalogData buildCatalog(const QByteArray& bytes);

// Whether an entry may stand in a catalog: retired, or named and (speech models) priced.
bool isComplete(const CatalogEntry& entry, SectionKind kind);
// The entry a patch makes on its own, when that is complete.
std::optional<CatalogEntry> entryIfComplete(const Patch& patch, SectionKind kind);

bool isValidModelID(const QString& text);

// `remote` laid over `over`; nothing when `remote` does not parse.
std::optional<ModelCatalogData> merge(const QByteArray& remote, const ModelCatalogData& over);
ModelCatalogData merge(const Parsed& remote, const ModelCatalogData& over);

CatalogSection mergeSection(const std::optional<ParsedSection>& remote, SectionKind kind,
                            const CatalogSection& base);

} // namespace lark::ModelsFile
