/*
 * Checks the JSON form of the vocabulary list, in which an entry has an id, a correct spelling and
 * its misspellings.
 */
#include "kit/dictionary/VocabularyEntry.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(VocabularyEntry, RoundTripsAsAJsonArray) {
    const QList<VocabularyEntry> entries{
        {QUuid::createUuid(), "Kubernetes", {"cooper netties", "kubernetis"}},
        {QUuid::createUuid(), "Wordlark", {}},
    };
    const QByteArray json = encodeVocabulary(entries);
    // Ids are written in upper case and without braces, while Qt's toString() gives lower case,
    // hence toUpper().
    EXPECT_TRUE(json.contains(entries[0].id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    EXPECT_EQ(decodeVocabulary(json), entries);
    // An entry with misspellings is a correction; one without is a plain word.
    EXPECT_FALSE(entries[0].isPlainWord());
    EXPECT_TRUE(entries[1].isPlainWord());
}

TEST(VocabularyEntry, OneBadEntryFailsTheWholeList) {
    // Failure is an empty optional, not an empty list, so a caller can tell a damaged file from an
    // empty vocabulary.
    const char* cases[] = {
        R"([{"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","correct":"a"}])",
        R"([{"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","misspellings":[]}])",
        R"([{"correct":"a","misspellings":[]}])",
        R"([{"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","correct":"a","misspellings":[1]}])",
        R"({"id":"x"})",
        "not json",
    };
    for (const char* json : cases)
        EXPECT_FALSE(decodeVocabulary(json)) << json;
    // An unknown key is ignored, so an additional field does not make a list unreadable.
    EXPECT_TRUE(decodeVocabulary(
        R"([{"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","correct":"a","misspellings":[],"extra":true}])"));
}

} // namespace
} // namespace lark
