/*
 * Checks the move of a running copy from removable or read-only media into the applications
 * folder, followed by a relaunch from there. The fixture lays out a stick and a home folder in a
 * temporary folder and replaces the outward steps, such as relaunching and quitting, with hooks
 * that note the call. move() returns no value on success and a message on refusal or failure.
 * Tests then look at the target folder, the hooks' records and any staging entry left behind.
 */
#include "kit/update/MoveToApplications.h"

#include "tests/support/ReadOnlyMount.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UpdateFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QString identifier = "app.wordlark.Wordlark";

using test::readFile;

// A home folder and a stick under a folder that stands for /media.
class MoveToApplicationsTest : public ::testing::Test {
protected:
    // The script's output names its origin, so reading the program after a move tells the stick's
    // copy from one that was already there. Build 20 is what the replacement cases compare with.
    MoveToApplicationsTest() {
        test::makeInstalledCopy(stickCopy(), identifier, 20, "#!/bin/sh\necho stick\n");
    }

    QString stickCopy() const { return temp.file("media/stick/Wordlark"); }
    QString applications() const { return temp.file("home/Applications"); }

    // The hooks write into this fixture, so the object mustn't outlive it. A missing copy is
    // replaced by the stick's, so running without an installed copy can't be asked for here; the
    // test for that builds its own object.
    MoveToApplications mover(std::optional<InstalledCopy> running = std::nullopt) {
        return MoveToApplications({
            .running = running ? running : InstalledCopy::at(stickCopy()),
            .applicationsFolder = applications(),
            .mediaRoots = {temp.file("media/")},
            .debugLog = [this](const QString& line) { lines << line; },
            .moved = [this](const QString& executable) { movedTo << executable; },
            .relaunch = [this](const QString& executable) { relaunched << executable; },
            .quit = [this] { ++quits; },
        });
    }

    QStringList leftovers() const {
        // Hidden is needed because the names start with a dot; without it the list would be empty
        // whatever was left.
        return QDir(applications()).entryList(QStringList{".Lark-move-*"}, QDir::AllEntries | QDir::Hidden);
    }

    test::TempFolder temp;
    QStringList lines, movedTo, relaunched;
    int quits = 0;
};

TEST_F(MoveToApplicationsTest, OfferedOnlyOnMedia) {
    EXPECT_TRUE(mover().shouldOffer());
    test::makeInstalledCopy(applications() + "/Wordlark", identifier, 20);
    EXPECT_FALSE(mover(InstalledCopy::at(applications() + "/Wordlark")).shouldOffer());
    EXPECT_FALSE(MoveToApplications({.running = std::nullopt}).shouldOffer()) << "nor from a build tree";

    // A copy whose folder holds more than Wordlark would take the rest along: no offer, no move.
    test::makeInstalledCopy(temp.file("media/disk"), identifier, 20);
    QDir().mkpath(temp.file("media/disk/photos"));
    const MoveToApplications prefix = mover(InstalledCopy::at(temp.file("media/disk")));
    EXPECT_FALSE(prefix.shouldOffer());
    // move() makes its own check and doesn't count on shouldOffer() having been asked first.
    EXPECT_TRUE(mover(InstalledCopy::at(temp.file("media/disk")))
                    .move()
                    ->startsWith("Wordlark can only be moved from a folder of its own: " +
                                 temp.file("media/disk") + " isn't a Wordlark folder."));
    EXPECT_FALSE(QFileInfo::exists(applications() + "/photos"));
}

TEST_F(MoveToApplicationsTest, CopiesIntoApplicationsAndRelaunchesFromThere) {
    MoveToApplications move = mover();
    EXPECT_EQ(move.destination(), applications() + "/Wordlark");
    EXPECT_EQ(move.informativeText(),
              "It's running from removable or read-only media, where it can't keep itself up to date.");
    EXPECT_EQ(move.move(), std::nullopt);

    const QString executable = applications() + "/Wordlark/bin/wordlark";
    EXPECT_EQ(readFile(executable), "#!/bin/sh\necho stick\n");
    // The copy has to keep the execute permission, or the relaunch couldn't start it.
    EXPECT_TRUE(QFileInfo(executable).isExecutable());
    EXPECT_EQ(movedTo, QStringList{executable}) << "the autostart entry follows";
    EXPECT_EQ(relaunched, QStringList{executable});
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(lines, QStringList{"updater: Moved to " + applications() +
                                 "/Wordlark from removable or read-only media; relaunching"});
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(stickCopy() + "/bin/wordlark")) << "the stick keeps its copy";
}

TEST_F(MoveToApplicationsTest, ReplacesOnlyAnOlderWordlark) {
    // The running copy is build 20, so 19 gives way while 20 and 21 stay. The last two rows have
    // build 1, which is older, and are refused for their identifier.
    const struct {
        const char* name;
        QString identifier;
        qint64 build;
        bool replaced;
    } cases[] = {
        {"an older build", identifier, 19, true}, {"the same build", identifier, 20, false},
        {"a newer build", identifier, 21, false}, {"another program", "org.example.Other", 1, false},
        {"no identifier", "", 1, false},
    };
    for (const auto& c : cases) {
        QDir(applications()).removeRecursively();
        test::makeInstalledCopy(applications() + "/Wordlark", c.identifier, c.build,
                                "#!/bin/sh\necho present\n");
        // The fixture lives through the whole loop, so the last round's record has to go or the
        // size check below would count it.
        relaunched.clear();
        MoveToApplications move = mover();
        EXPECT_TRUE(move.informativeText().endsWith(" This replaces the copy already in ~/Applications."))
            << c.name;
        const std::optional<QString> failure = move.move();
        EXPECT_EQ(!failure, c.replaced) << c.name;
        const QByteArray program = readFile(applications() + "/Wordlark/bin/wordlark");
        EXPECT_EQ(program, c.replaced ? "#!/bin/sh\necho stick\n" : "#!/bin/sh\necho present\n") << c.name;
        EXPECT_EQ(relaunched.size(), c.replaced ? 1 : 0) << c.name;
        if (failure) {
            // Just the advice at the end is compared; the reason before it is left open.
            EXPECT_TRUE(failure->endsWith(
                " Drag it from the removable or read-only media to ~/Applications yourself."))
                << c.name;
        }
        EXPECT_TRUE(leftovers().isEmpty()) << c.name;
        // Unlike leftovers(), this lists whatever is there, so an old copy set aside under some
        // other name would show up too.
        const QStringList names =
            QDir(applications()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(names, QStringList{"Wordlark"}) << c.name << ": the old copy is gone too";
    }
    QDir(applications()).removeRecursively();
    QDir().mkpath(applications() + "/Wordlark/mine");
    EXPECT_TRUE(mover().move()->startsWith("~/Applications/Wordlark holds something other than Wordlark."))
        << "a folder of the user's own";
    EXPECT_TRUE(QFileInfo::exists(applications() + "/Wordlark/mine"));

    QDir(applications()).removeRecursively();
    // Build 19 would be replaced, as the first row above shows; the unlisted share/mine is what
    // stops it.
    test::makeInstalledCopy(applications() + "/Wordlark", identifier, 19);
    QDir().mkpath(applications() + "/Wordlark/share/mine");
    EXPECT_TRUE(mover().move()->startsWith("~/Applications/Wordlark holds something other than Wordlark."))
        << "an older Wordlark that other files went into";
    EXPECT_TRUE(QFileInfo::exists(applications() + "/Wordlark/share/mine"));
}

TEST_F(MoveToApplicationsTest, AFailedCopyLeavesNoStagingCopy) {
    // A file the copy can't read stops it half-way.
    const QString unreadable = stickCopy() + "/share/wordlark/secret";
    ASSERT_EQ(::mkfifo(unreadable.toLocal8Bit().constData(), 0600), 0);
    // Listing the pipe keeps the stick's folder Wordlark's own. Unlisted, it would get the move
    // refused before any copying, and the clean-up after a broken copy would go untested.
    test::listInManifest(stickCopy(), "share/wordlark/secret");
    const std::optional<QString> failure = mover().move();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(applications() + "/Wordlark"));
    EXPECT_TRUE(relaunched.isEmpty());
    // After a failure the running program stays open, since nothing has been relaunched to take
    // its place.
    EXPECT_EQ(quits, 0);
}

TEST_F(MoveToApplicationsTest, MovesOffAReadOnlyMount) {
    const QString mountPoint = temp.file("disc");
    QDir().mkpath(mountPoint);
    const test::ReadOnlyMount disc(mountPoint, [](const QString& folder) {
        test::makeInstalledCopy(folder + "/Wordlark", identifier, 20, "#!/bin/sh\necho disc\n");
    });
    if (!disc.available()) GTEST_SKIP() << "no right to mount a tmpfs here";
    // The mount lies outside the media folder that mover() names, so the offer rests on the mount
    // being read-only.
    MoveToApplications move = mover(InstalledCopy::at(mountPoint + "/Wordlark"));
    ASSERT_TRUE(move.shouldOffer());
    EXPECT_EQ(move.move(), std::nullopt);
    EXPECT_EQ(readFile(applications() + "/Wordlark/bin/wordlark"), "#!/bin/sh\necho disc\n");
}

} // namespace
} // namespace lark
