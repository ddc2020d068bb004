/*
 * Covers the reader of .desktop files: which keys it keeps, how it picks a localised name, and
 * which texts and files it refuses. Most tests pass bytes straight to the parser; the last one
 * goes through real files, since size and file type can only be judged there. An entry that is
 * refused comes back as an empty optional.
 */
#include "app/controller/DesktopEntry.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lark {
namespace {

// The caller chooses the keys to keep. "Exec" is left out on purpose, so that a test can show it
// is dropped.
const QSet<QString> nameKeys = {"Name", "Hidden"};

std::optional<DesktopEntry> parse(const QByteArray& text, const QSet<QString>& keys = nameKeys) {
    return DesktopEntry::parse(text, keys);
}

// The lookup goes from the most specific form to the plain key. "de_AT@euro" has no entry of its
// own and falls back to de_AT, and "de_DE" to de. "sr_RS@latin" must reach sr@latin before sr, or
// the name would appear in the wrong script.
TEST(DesktopEntryTest, NameFollowsTheMessagesLocale) {
    const std::optional<DesktopEntry> entry = parse("[Desktop Entry]\n"
                                                    "Name=Files\n"
                                                    "Name[de]=Dateien\n"
                                                    "Name[de_AT]=Dateien (AT)\n"
                                                    "Name[sr@latin]=Datoteke\n"
                                                    "Name[sr]=Датотеке\n");
    ASSERT_TRUE(entry);
    struct Case {
        const char* locale;
        const char* name;
    };
    for (const Case& c :
         {Case{"de_AT", "Dateien (AT)"}, Case{"de_DE", "Dateien"}, Case{"de_AT@euro", "Dateien (AT)"},
          Case{"sr_RS@latin", "Datoteke"}, Case{"sr_RS", "Датотеке"}, Case{"fr_FR", "Files"},
          Case{"C", "Files"}, Case{"", "Files"}})
        EXPECT_EQ(entry->localeString("Name", c.locale), c.name) << "locale " << c.locale;
}

// An empty LC_ALL counts as unset, so LC_MESSAGES decides; once LC_ALL has a value it wins. The
// encoding is cut out of the middle, and the modifier after it stays.
TEST(DesktopEntryTest, MessagesLocaleDropsTheEncoding) {
    qputenv("LC_ALL", "");
    qputenv("LC_MESSAGES", "de_DE.UTF-8@euro");
    EXPECT_EQ(DesktopEntry::messagesLocale(), "de_DE@euro");
    qputenv("LC_ALL", "pt_BR.UTF-8");
    EXPECT_EQ(DesktopEntry::messagesLocale(), "pt_BR");
    // The environment belongs to the whole process, so the variables are removed before other
    // tests run.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
}

// The lines end in CR LF. Blanks around the key and the value are dropped, the escapes for space,
// backslash and line feed are decoded, and the first of two definitions of a key counts.
TEST(DesktopEntryTest, ReadsOnlyTheDesktopEntryGroupAndTheAskedKeys) {
    const std::optional<DesktopEntry> entry = parse("# a comment\r\n"
                                                    "Name=Before the group\r\n"
                                                    "[Desktop Entry]\r\n"
                                                    "Exec=rm -rf /\r\n"
                                                    "Name = A\\sB\\\\C\\nD \r\n"
                                                    "Name=Second definition\r\n"
                                                    "Hidden=True\r\n"
                                                    "[Desktop Action new]\r\n"
                                                    "Hidden=true\r\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->string("Name"), "A B\\C\nD");
    EXPECT_FALSE(entry->string("Exec")) << "a key nobody asked for is not kept";
    EXPECT_FALSE(entry->boolean("Hidden"))
        << "only true and false are Booleans; the action's group is not read";
    EXPECT_EQ(parse("[Desktop Entry]\nHidden=true\n")->boolean("Hidden"), true);
}

// One byte that is not valid UTF-8 refuses the whole text, not just its line. A group without any
// keys is still accepted.
TEST(DesktopEntryTest, RefusesWhatIsNoEntry) {
    EXPECT_FALSE(parse("Name=No group\n"));
    EXPECT_FALSE(parse("[Desktop Action x]\nName=Wrong group\n"));
    EXPECT_FALSE(parse("[Desktop Entry]\nName=Bad \xff bytes\n"));
    EXPECT_TRUE(parse("[Desktop Entry]\n"));
}

TEST(DesktopEntryTest, ReadsNoFileThatIsTooLargeOrNotARegularFile) {
    test::TempFolder folder;
    const QByteArray entry = "[Desktop Entry]\nName=Fine\n";
    // The file is closed when the lambda returns, so its bytes are on disk before the path is
    // read.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    };
    EXPECT_EQ(DesktopEntry::read(write("fine.desktop", entry), nameKeys)->string("Name"), "Fine");

    QByteArray padded = entry;
    // The padding starts on a new line with '#', so it forms one long comment and the entry stays
    // valid. Only its size is tested.
    padded.append(DesktopEntry::maxFileSize - padded.size(), '#');
    EXPECT_TRUE(DesktopEntry::read(write("limit.desktop", padded), nameKeys)) << "exactly the limit";
    EXPECT_FALSE(DesktopEntry::read(write("huge.desktop", padded + "#"), nameKeys));

    // A pipe would block the reader until someone writes to it.
    const QString fifo = folder.file("pipe.desktop");
    // Asserted, because a pipe that was not created would be refused as a missing file and the
    // check would pass for the wrong reason.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(DesktopEntry::read(fifo, nameKeys));
    // The link leads to a device that supplies bytes without end, so the type of the target has to
    // be judged, not that of the link.
    ASSERT_TRUE(QFile::link("/dev/zero", folder.file("zero.desktop")));
    EXPECT_FALSE(DesktopEntry::read(folder.file("zero.desktop"), nameKeys));
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.desktop"));
    EXPECT_FALSE(DesktopEntry::read(folder.file("folder.desktop"), nameKeys));
    EXPECT_FALSE(DesktopEntry::read(folder.file("missing.desktop"), nameKeys));
}

} // namespace
} // namespace lark
