/*
 * Tests how a history file is rewritten from its own bytes. Each test writes a JSON array with
 * AtomicFile, hands the same path, bytes and decoded entries to HistoryFileLayout::read(), then
 * calls write() on that one layout several times and reads the file back. The layout carries state
 * from write to write, so the order of the calls matters: a write that succeeded, one that failed
 * and a file replaced in between each have to leave it fit for the next write.
 */
#include "kit/history/HistoryFileLayout.h"

#include "kit/history/HistorySyncPayload.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/JsonCoding.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lark {
namespace {

// Fixed in UTC, so that entry dates do not depend on when or where the tests run.
const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);

// Texts that look like the JSON around them.
QList<HistoryEntry> trickyEntries() {
    // Each of the first three texts would mislead a scanner that looks for brackets, commas or
    // quotes without following JSON strings. The one ending in a backslash is encoded with two
    // backslashes before the closing quote, so taking the last two characters for an escaped quote
    // would run on into the next key.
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
        // Puts an unmatched brace into a second string of each entry; anotherCodersJson() also
        // dereferences raw, so it has to be set.
        entry.raw = "{" + texts[i];
        entries << entry;
    }
    return entries;
}

// An entry as another coder writes it: its keys in another order, slashes escaped.
QByteArray anotherCodersJson(const HistoryEntry& entry) {
    // QJsonDocument holds only an array or an object at its top, so the text is encoded as a
    // one-element array and the brackets are cut off: a/b becomes ["a/b"], then "a/b", and with
    // the slash escaped "a\/b".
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
    // The second form has spaces before the commas and line breaks around the elements, so finding
    // where an entry begins and ends cannot rely on compact JSON.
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
                // In the second form an entry encoded afresh would have its keys in another order,
                // so finding the element byte for byte shows that it was copied.
                EXPECT_TRUE(written.contains(elements[i]))
                    << name << ": \"" << entries[i].text.toStdString() << "\" not copied as the file had it";
            }

            // The layout follows its own write, and a file replaced behind its back is not copied from.
            ASSERT_TRUE(layout.write(path, listed, {})) << name;
            EXPECT_EQ(*AtomicFile::read(path), written) << name << ": after its write";
            // Same ids, other texts: a layout that went on copying from its remembered places
            // would bring upper-case letters into the file, and the comparison with freshly
            // encoded entries would fail.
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

// A write cut short by a full disk while the old entries are copied keeps the old file, and the next
// write still copies from it. In a child process whose files may not grow beyond half the history.
TEST(HistoryFileLayout, AWriteThatRunsOutOfSpaceKeepsTheOldFileAndTheNextCopiesFromIt) {
    const test::TempFolder folder;
    const QString path = folder.file("history.json");
    QList<HistoryEntry> entries;
    QByteArrayList elements;
    for (int i = 0; i < 200; ++i) {
        HistoryEntry entry{QUuid::createUuid(), QString("dictation %1 / {\"}").arg(i), now.addSecs(-60 * i)};
        entry.raw = "raw";
        entries << entry;
        elements << anotherCodersJson(entry);
    }
    const QByteArray bytes = "[" + elements.join(",") + "]";
    ASSERT_TRUE(AtomicFile::write(path, bytes));
    const HistoryEntry added{QUuid::createUuid(), "new", now.addSecs(60)};
    const QList<HistoryEntry> listed = QList{added} + entries;

    // The child's exit codes. A failed expectation in the child would not reach the parent's test
    // result, so it answers with a number, and asExpected is 0.
    enum Outcome { asExpected, firstWritten, oldFileChanged, secondFailed };
    // The size limit holds for a whole process, so it is lowered in a child. The child leaves by
    // _exit(), which runs no destructors, so its copy of folder does not clean up what the parent
    // still has to read.
    const pid_t child = fork();
    if (child == 0) {
        HistoryFileLayout layout = HistoryFileLayout::read(path, bytes, entries);
        std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead of ending the child
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit changes, which an unprivileged process may raise again up to the
        // hard one.
        const rlim_t unlimited = limit.rlim_cur;
        // The new file would be longer than the old one, so at half the old size the write fails
        // among the old entries, well after the short new one.
        limit.rlim_cur = rlim_t(bytes.size() / 2);
        setrlimit(RLIMIT_FSIZE, &limit);
        if (layout.write(path, listed, {added.encoded()})) _exit(firstWritten);
        if (AtomicFile::read(path) != bytes) _exit(oldFileChanged);
        limit.rlim_cur = unlimited;
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(layout.write(path, listed, {added.encoded()}) ? asExpected : secondFailed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), asExpected);
    const QByteArray written = *AtomicFile::read(path);
    EXPECT_EQ(decodeHistory(written), listed);
    // The elements are in the other coder's form, so finding them shows that the failed write left
    // the layout able to copy.
    for (const QByteArray& element : elements)
        EXPECT_TRUE(written.contains(element)) << element.toStdString() << " not copied as the file had it";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary left";
}

} // namespace
} // namespace lark
