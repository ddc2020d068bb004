/*
 * These tests check that a history payload of entries and tombstones is shortened to a byte cap
 * correctly and survives decoding. A slow reference encodes the whole payload again after every
 * cut, and the code under test, which gets each entry already encoded, must produce identical
 * bytes. Further tests pin the cutting steps, what decoding rejects and the JSON form of
 * tombstones.
 */
#include "kit/history/HistorySyncPayload.h"

#include "tests/support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QDateTime base(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);

// Newest first, each entry one minute older than the one before, so cutting the tail removes the
// oldest. Text lengths vary by up to 6 characters, which keeps a size estimate based on one entry
// from passing.
QList<HistoryEntry> entries(int count, int textSize) {
    QList<HistoryEntry> list;
    for (int i = 0; i < count; ++i)
        list << HistoryEntry{QUuid::createUuid(), QString(textSize + i % 7, 'x'), base.addSecs(-60 * i)};
    return list;
}

// The shortening as first written: encode the whole payload, drop max(1, n / 8) of the oldest, again.
QByteArray shortenByReencoding(QList<HistoryEntry> list, const HistoryTombstones& deleted, qsizetype cap) {
    const auto encode = [&] {
        QJsonArray array;
        for (const HistoryEntry& entry : list)
            array << entry.toJson();
        // QJsonObject sorts its keys, so "deleted" is written before "entries" despite the order
        // here, and the byte comparison depends on that.
        return QJsonDocument(QJsonObject{{"entries", array}, {"deleted", encodeTombstones(deleted)}})
            .toJson(QJsonDocument::Compact);
    };
    QByteArray payload = encode();
    while (payload.size() > cap && list.size() >= 2) {
        // Below 8 entries the division gives 0, so without the minimum of 1 the loop would not
        // end.
        list.resize(list.size() - std::max<qsizetype>(1, list.size() / 8));
        payload = encode();
    }
    return payload;
}

QByteArray encodeOnce(const QList<HistoryEntry>& list, const HistoryTombstones& deleted, qsizetype cap) {
    QList<QByteArray> encoded;
    for (const HistoryEntry& entry : list)
        encoded << entry.encoded();
    return HistorySyncPayload::encodeWithinCap(encoded, tombstonesJson(deleted), cap);
}

TEST(HistorySyncPayload, ShorteningCutsWhereReencodingWouldAndEncodesTheSameBytes) {
    struct Case {
        const char* name;
        int count;
        int textSize;
        qsizetype cap;
        // Expected number of entries left; 0 skips that check, and the comparison with the
        // reference still applies.
        int kept;
    };
    const HistoryTombstones deleted = {{QUuid::createUuid(), base}, {QUuid::createUuid(), base.addDays(-3)}};
    const QList<Case> cases = {
        {"fits", 10, 100, 400'000, 10},
        {"100 entries, 12 per pass", 100, 5'000, 400'000, 0},
        {"down to one entry", 15, 1'000, 10, 1},
        {"one entry over the cap stays", 1, 500'000, 400'000, 1},
        {"no entries", 0, 0, 10, 0},
        {"many small", 6'000, 150, 400'000, 0},
    };
    for (const Case& c : cases) {
        const QList<HistoryEntry> list = entries(c.count, c.textSize);
        const QByteArray expected = shortenByReencoding(list, deleted, c.cap);
        const QByteArray payload = encodeOnce(list, deleted, c.cap);
        EXPECT_EQ(payload, expected) << c.name;
        const auto decoded = HistorySyncPayload::decode(payload);
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->deleted, deleted) << c.name;
        EXPECT_EQ(decoded->entries, list.first(decoded->entries.size())) << c.name << ": the newest are kept";
        if (c.kept) {
            EXPECT_EQ(decoded->entries.size(), c.kept) << c.name;
        }
        // A single entry stays even when it exceeds the cap, so the limit is only checked from two
        // entries up.
        if (decoded->entries.size() >= 2) {
            EXPECT_LE(payload.size(), c.cap) << c.name;
        }
    }
}

TEST(HistorySyncPayload, AHundredEntriesLoseTwelvePerPass) {
    // The passes drop 100 / 8 = 12 and then 88 / 8 = 11, giving 77. Cutting to an exact fit would
    // keep more, since 78 x 5,000 is 390,000.
    QList<QByteArray> encoded(100, QByteArray(5'000, 'x'));
    // 100 x 5,000 bytes: 88 still exceed 400,000 bytes, 77 do not.
    EXPECT_EQ(HistorySyncPayload::keptWithinCap(encoded, 2, 400'000), 77);
}

TEST(HistorySyncPayload, DecodingNeedsBothKeys) {
    // Tombstones form a flat list of id and date pairs, so a lone id is rejected, and one bad
    // entry fails the whole payload.
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"no deleted", R"({"entries":[]})"},
        {"no entries", R"({"deleted":[]})"},
        {"odd tombstones", R"({"entries":[],"deleted":["0F8FAD5B-D9CB-469F-A165-70867728950E"]})"},
        {"a bad entry", R"({"entries":[{"text":"a"}],"deleted":[]})"},
        {"not JSON", "{"},
    };
    for (const auto& [name, json] : cases)
        EXPECT_FALSE(HistorySyncPayload::decode(json)) << name;
    EXPECT_TRUE(HistorySyncPayload::decode(R"({"entries":[],"deleted":[]})"));
}

TEST(HistorySyncPayload, TombstonesAlternateIdAndDate) {
    const QUuid id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    // One minute into 2001, written as 60: dates are stored as seconds from the start of 2001 UTC.
    const QDateTime date(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC);
    EXPECT_EQ(tombstonesJson({{id, date}}), R"(["0F8FAD5B-D9CB-469F-A165-70867728950E",60])");
    EXPECT_EQ(decodeTombstones(encodeTombstones({{id, date}})), (HistoryTombstones{{id, date}}));
    EXPECT_EQ(tombstonesFromJson(tombstonesJson({{id, date}})), (HistoryTombstones{{id, date}}));
    EXPECT_FALSE(tombstonesFromJson("not json"));
}

} // namespace
} // namespace lark
