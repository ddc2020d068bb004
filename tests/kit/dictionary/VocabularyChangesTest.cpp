/*
 * Checks the record of vocabulary edits that the cloud may not hold yet, and its JSON form. Edits
 * are recorded per entry id as a value before and a value after, and uploaded() marks those the
 * cloud has taken. One test sends such a history through encoded() and decode(), the other feeds
 * decode() damaged files.
 */
#include "kit/dictionary/VocabularyChanges.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

const QUuid id = QUuid::fromString(QStringLiteral("6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60"));

TEST(VocabularyChanges, RoundTripsThroughItsFile) {
    const VocabularyEntry kube{id, "Kubernetes", {"cooper netties"}};
    const VocabularyEntry added{QUuid::createUuid(), "Wordlark", {}};
    VocabularyChanges changes;
    // The arguments are the id, the value before and the value after. No value before means an
    // added entry; no value after, as in the last call, means a removal.
    changes.record(kube.id, kube, VocabularyEntry{kube.id, "K8s", {}});
    changes.record(added.id, std::nullopt, added);
    changes.uploaded({VocabularyEntry{kube.id, "K8s", {}}, added},
                     QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC));
    // Comes after uploaded(), so the cloud still has the K8s edit and this newest change counts as
    // not taken.
    changes.record(kube.id, VocabularyEntry{kube.id, "K8s", {}}, std::nullopt);

    const std::optional<VocabularyChanges> decoded = VocabularyChanges::decode(changes.encoded());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(*decoded == changes);
    // Three calls leave two changes, because the edit and the removal share an id and are merged
    // into one.
    ASSERT_EQ(decoded->changes().size(), 2);
    const VocabularyChanges::Change& removal = decoded->changes()[0];
    EXPECT_FALSE(removal.after) << "a removal";
    EXPECT_FALSE(removal.taken()) << "the cloud holds the edit, not the removal";
    EXPECT_EQ(removal.earlier.size(), 2) << "the value before the edit, and the edit";
    EXPECT_TRUE(decoded->changes()[1].taken());
}

TEST(VocabularyChanges, AFileItCannotTrustFailsWhole) {
    // Any flaw rejects the file as a whole, so no half-read history is ever used. A removal is
    // written by leaving "after" out; an explicit null is refused.
    const char* cases[] = {
        "not json",
        R"({"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","earlier":[],"takenBack":false})",
        R"([{"earlier":[],"takenBack":false}])",
        R"([{"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","takenBack":false}])",
        R"([{"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","earlier":[]}])",
        R"([{"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","earlier":[],"takenBack":false,"after":null}])",
        R"([{"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","earlier":[],"takenBack":false,"takenAt":"x"}])",
        // An entry under another entry's id.
        R"([{"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","earlier":[],"takenBack":false,
             "after":{"id":"00000000-0B3D-4C5E-9F7A-1B2C3D4E5F60","correct":"a","misspellings":[]}}])",
        R"([{"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","earlier":[{"correct":"a"}],"takenBack":false}])",
    };
    for (const char* json : cases)
        EXPECT_FALSE(VocabularyChanges::decode(json)) << json;
    // Inside "earlier" null is allowed, unlike in "after": it stands for a time when the entry did
    // not exist.
    EXPECT_TRUE(VocabularyChanges::decode(R"([{"id":"6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60","earlier":[null],
                                              "takenBack":true}])"));
}

} // namespace
} // namespace lark
