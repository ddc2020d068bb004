// The merge that lays a downloaded catalog over a base catalog.
#include "kit/models/ModelsFile.h"

#include <QSet>

#include <algorithm>

namespace lark::ModelsFile {

namespace {

// Takes the entry by value, so the caller can check the result before storing it. An unset field
// keeps the old value, which means a file can change a name or note but not remove it. The id
// stays the same, as provider and model id are not touched.
CatalogEntry patched(CatalogEntry entry, const Patch& patch) {
    if (patch.name) entry.name = patch.name;
    if (patch.status) entry.status = *patch.status;
    if (patch.pricePerHour) entry.pricePerHour = patch.pricePerHour;
    if (patch.note) entry.note = patch.note;
    if (patch.successor) entry.successor = patch.successor;
    // Options are replaced as a whole, never merged one by one.
    if (patch.request) entry.request = *patch.request;
    return entry;
}

QSet<QString> providersWithUsableModels(const QList<CatalogEntry>& entries) {
    QSet<QString> providers;
    for (const CatalogEntry& entry : entries)
        if (entry.isUsable()) providers.insert(entry.provider);
    return providers;
}

// The first candidate that resolves to a current entry (as that entry's id), else the first current
// entry, else the section's own default.
QString defaultID(const CatalogSection& section, const QStringList& candidates) {
    for (const QString& candidate : candidates)
        if (const std::optional<CatalogEntry> resolved = section.resolve(candidate);
            resolved && resolved->status == ModelStatus::current)
            return resolved->id();
    for (const CatalogEntry& entry : section.entries)
        if (entry.status == ModelStatus::current) return entry.id();
    return section.defaultID;
}

} // namespace

// Patches go on first, then dangling successors are cleared, then lost providers are restored, and
// the default is chosen last, because it must be picked from the final entries.
CatalogSection mergeSection(const std::optional<ParsedSection>& remote, SectionKind kind,
                            const CatalogSection& base) {
    if (!remote) return base;

    QList<CatalogEntry> entries = base.entries;
    for (const Patch& patch : remote->patches) {
        const QString id = patch.id();
        const auto existing = std::find_if(entries.begin(), entries.end(),
                                           [&](const CatalogEntry& entry) { return entry.id() == id; });
        if (existing != entries.end()) {
            const CatalogEntry candidate = patched(*existing, patch);
            // An incomplete result leaves the old entry as it was. If the base holds a retired
            // entry without a name and the patch only sets it to current, the entry stays retired.
            if (isComplete(candidate, kind)) *existing = candidate;
        } else if (const std::optional<CatalogEntry> added = entryIfComplete(patch, kind)) {
            entries.append(*added);
        }
    }

    // Done after all patches, since a successor may have been appended after the entry naming it.
    // Where the strict build throws, the merge just drops the link.
    QSet<QString> ids;
    for (const CatalogEntry& entry : entries)
        ids.insert(entry.id());
    for (CatalogEntry& entry : entries)
        if (entry.successor && !ids.contains(*entry.successor)) entry.successor.reset();

    // A downloaded file cannot take away every model of a provider that the built-in catalog offers.
    const QSet<QString> lost = providersWithUsableModels(base.entries) - providersWithUsableModels(entries);
    if (!lost.isEmpty()) {
        QList<CatalogEntry> kept;
        for (const CatalogEntry& entry : entries) {
            if (!lost.contains(entry.provider))
                kept.append(entry);
            else if (const std::optional<CatalogEntry> original = base.entry(entry.id()))
                kept.append(*original);
        }
        entries = kept;
    }

    CatalogSection merged{entries, base.defaultID};
    // The file's default is tried before the base's. The base default is also set in `merged` as
    // the last resort, for a section without any current entry.
    QStringList candidates;
    if (remote->defaultID) candidates << *remote->defaultID;
    candidates << base.defaultID;
    merged.defaultID = defaultID(merged, candidates);
    return merged;
}

// The sections merge independently, so a file with only one of them leaves the other as in `over`.
ModelCatalogData merge(const Parsed& remote, const ModelCatalogData& over) {
    return ModelCatalogData{
        mergeSection(remote.transcription, SectionKind::transcription, over.transcription),
        mergeSection(remote.cleanup, SectionKind::cleanup, over.cleanup),
        remote.updated ? remote.updated : over.updated};
}

std::optional<ModelCatalogData> merge(const QByteArray& remote, const ModelCatalogData& over) {
    try {
        return merge(parse(remote), over);
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

} // namespace lark::ModelsFile
