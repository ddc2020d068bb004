#pragma once

#include "kit/models/ModelCatalog.h"
#include "kit/models/ModelsFile.h"

#include <QByteArray>

namespace lark::test {

// Installs a catalog as the process's current catalog for the life of the object, then puts the
// previous one back.
class ScopedCatalog {
public:
    explicit ScopedCatalog(const ModelCatalogData& catalog)
        : previous_(ModelCatalog::current()) {
        ModelCatalog::replaceIfDifferent(catalog);
    }
    // A catalog file in the built-in format; it must pass the strict build.
    explicit ScopedCatalog(const QByteArray& json)
        : ScopedCatalog(ModelsFile::buildCatalog(json)) {}
    ~ScopedCatalog() { ModelCatalog::replaceIfDifferent(previous_); }

    ScopedCatalog(const ScopedCatalog&) = delete;
    ScopedCatalog& operator=(const ScopedCatalog&) = delete;

private:
    ModelCatalogData previous_;
};

} // namespace lark::test
