#include "kit/history/HistoryFileLayout.h"

#include "kit/history/HistorySyncPayload.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/JsonCoding.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);

// Texts that look like the JSON around them.
QList<HistoryEntry> trickyEntries() {
    const QStringList texts = {
        R"(a "quoted" {brace}, [bracket] and a comma)",
        R"(ends in a backslash \)",
        R"(an escaped quote \" and "}]" in quotes)",
        "a path/with/slashes",
        "plain",
    };
    QList<HistoryEntry> entries;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        HistoryEntry entry{QUuid::createUuid(), texts[i], now.addSecs(-60 * i)};
        entry.raw = "{" + texts[i];
        entries << entry;
    }
    return entries;
}

// An entry as another coder writes it: its keys in another order, slashes escaped.
QByteArray anotherCodersJson(const HistoryEntry& entry) {
    const auto string = [](const QString& text) {
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2).replace("/", "\\/");
    };
    return R"({"text":)" + string(entry.text) + R"(,"raw":)" + string(*entry.raw) + R"(,"id":)" +
           string(JsonCoding::uuidText(entry.id)) + R"(,"date":)" +
           QJsonDocument(QJsonArray{JsonCoding::encodeDate(entry.date)})
               .toJson(QJsonDocument::Compact)
               .mid(1)
               .chopped(1) +
           "}";
}

// A write copies what the file holds of each entry, wherever the entry went in the list, and encodes
// only the entries the file does not hold: new ones, and every one once the file was replaced behind
// the layout's back.
TEST(HistoryFileLayout, AWriteCopiesTheEntriesTheFileHoldsWhereverTheyWent) {
    struct File {
        const char* name;
        std::function<QByteArray(const HistoryEntry&)> element;
        QByteArray open, separator, close;
    };
    const File files[] = {
        {"as this program writes it", [](const HistoryEntry& entry) { return entry.encoded(); }, "[", ",",
         "]"},
        {"as another coder writes it, spaced", anotherCodersJson, "[\n  ", " ,\n  ", "\n]\n"},
    };
    struct Change {
        const char* name;
        std::function<QList<HistoryEntry>(const QList<HistoryEntry>&)> apply;
    };
    const HistoryEntry added{QUuid::createUuid(), "new {\"", now.addSecs(60)};
    const Change changes[] = {
        {"as it was", [](const QList<HistoryEntry>& listed) { return listed; }},
        {"a new entry first, the oldest gone",
         [&](const QList<HistoryEntry>& listed) { return QList{added} + listed.first(listed.size() - 1); }},
        {"one from the middle gone",
         [](QList<HistoryEntry> listed) {
             listed.removeAt(2);
             return listed;
         }},
        {"in the reverse order",
         [](QList<HistoryEntry> listed) {
             std::reverse(listed.begin(), listed.end());
             return listed;
         }},
    };
    for (const File& file : files) {
        for (const Change& change : changes) {
            const std::string name = std::string(file.name) + ", " + change.name;
            const test::TempFolder folder;
            const QString path = folder.file("history.json");
            const QList<HistoryEntry> entries = trickyEntries();
            QByteArrayList elements;
            for (const HistoryEntry& entry : entries)
                elements << file.element(entry);
            const QByteArray bytes = file.open + elements.join(file.separator) + file.close;
            ASSERT_TRUE(AtomicFile::write(path, bytes)) << name;
            ASSERT_EQ(decodeHistory(bytes), entries) << name;

            HistoryFileLayout layout = HistoryFileLayout::read(path, bytes, entries);
            ASSERT_FALSE(layout.isEmpty()) << name;
            const QList<HistoryEntry> listed = change.apply(entries);
            // Only the new entry comes with its JSON, as a store's newest would.
            QList<QByteArray> encoded;
            if (listed.first() == added) encoded << added.encoded();
            ASSERT_TRUE(layout.write(path, listed, encoded)) << name;
            const QByteArray written = *AtomicFile::read(path);
            EXPECT_EQ(decodeHistory(written), listed) << name;
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (!listed.contains(entries[i])) continue;
                EXPECT_TRUE(written.contains(elements[i]))
                    << name << ": \"" << entries[i].text.toStdString() << "\" not copied as the file had it";
            }

            // The layout follows its own write, and a file replaced behind its back is not copied from.
            ASSERT_TRUE(layout.write(path, listed, {})) << name;
            EXPECT_EQ(*AtomicFile::read(path), written) << name << ": after its write";
            QList<HistoryEntry> replaced = listed;
            for (HistoryEntry& entry : replaced)
                entry.text = entry.text.toUpper();
            QList<QByteArray> replacedJson;
            for (const HistoryEntry& entry : replaced)
                replacedJson << entry.encoded();
            ASSERT_TRUE(AtomicFile::write(path, joinJsonArray(replacedJson))) << name;
            QList<QByteArray> listedJson;
            for (const HistoryEntry& entry : listed)
                listedJson << entry.encoded();
            ASSERT_TRUE(layout.write(path, listed, {})) << name;
            EXPECT_EQ(*AtomicFile::read(path), joinJsonArray(listedJson))
                << name << ": copied from a file written by someone else";
        }
    }
}

} // namespace
} // namespace lark
