#include "kit/handoff/AppGroup.h"

#include "kit/handoff/DictationSession.h"
#include "kit/handoff/ToneRelay.h"
#include "kit/handoff/TranscriptHandoff.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

namespace lark {
namespace {

const char* const childFolderVariable = "WORDLARK_GROUP_CHILD_FOLDER";
const QString groupName = QStringLiteral("group.test");
const QString childText = QStringLiteral("dictated in the other process");
const QString childNote = QStringLiteral("the other process failed once");

TEST(AppGroupTest, IdentifierMustBeOneFolderName) {
    test::TempFolder parent;
    for (const QString bad : {"", ".", "..", "../escape", "a/b"}) {
        AppGroup group(bad, parent.path());
        EXPECT_FALSE(group.identifier()) << bad.toStdString();
        EXPECT_FALSE(group.defaults()) << bad.toStdString();
    }
    AppGroup group(QStringLiteral("group.ok"), parent.path());
    EXPECT_EQ(group.containerFolder(), parent.file("group.ok"));
}

TEST(AppGroupTest, RefreshSeesWhatAnotherWriterStored) {
    test::TempFolder parent;
    AppGroup reader(QStringLiteral("g"), parent.path());
    AppGroup writer(QStringLiteral("g"), parent.path());
    EXPECT_FALSE(reader.defaults()->string("k"));
    writer.defaults()->setString("k", "v");
    ASSERT_TRUE(writer.defaults()->flush()); // stored: on disk
    reader.refresh();
    EXPECT_EQ(reader.defaults()->string("k"), "v");
}

// The group in the folder the parent process named; nothing in any other process.
std::optional<QString> childFolder() {
    const char* folder = std::getenv(childFolderVariable);
    if (!folder) return std::nullopt;
    return QString::fromLocal8Bit(folder);
}

// Runs one HandoffChildProcess test in a process of its own on the group in `folder`.
bool runChild(const QString& folder, const QString& test) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childFolderVariable, folder);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=HandoffChildProcess." + test});
    return child.waitForFinished(30000) && child.exitStatus() == QProcess::NormalExit &&
           child.exitCode() == 0;
}

// The child halves of the next test: the companion process of the group, in two steps.
TEST(HandoffChildProcess, StartsASession) {
    const std::optional<QString> folder = childFolder();
    if (!folder) GTEST_SKIP() << "started by AppGroupTest.ReadsSeeAnotherProcessesLatestWrites only";
    AppGroup group(groupName, *folder);
    test::RecordingNotifier notifier;
    DictationSession session(notifier, group);
    session.requestStop(session.begin());
    session.beginTranscribing();
    ToneRelay(group).request(Tone::casual);
    TranscriptHandoff handoff(group);
    handoff.publish(childText);
    handoff.postNote(childNote, true);
}

TEST(HandoffChildProcess, EndsItsSession) {
    const std::optional<QString> folder = childFolder();
    if (!folder) GTEST_SKIP() << "started by AppGroupTest.ReadsSeeAnotherProcessesLatestWrites only";
    AppGroup group(groupName, *folder);
    test::RecordingNotifier notifier;
    DictationSession session(notifier, group);
    const std::optional<QUuid> id = session.registeredID();
    ASSERT_TRUE(id);
    session.endTranscribing();
    session.end(*id);
    TranscriptHandoff handoff(group);
    const std::optional<HandoffTranscript> latest = handoff.pending(QDateTime::fromSecsSinceEpoch(0));
    ASSERT_TRUE(latest);
    handoff.markConsumed(latest->id);
    const std::optional<HandoffNote> note = handoff.unseenNote();
    ASSERT_TRUE(note);
    handoff.markNoteShown(*note);
}

// This process read the channel before; without any refresh, each of its reads then sees what the
// other process wrote since.
TEST(AppGroupTest, ReadsSeeAnotherProcessesLatestWrites) {
    if (childFolder()) GTEST_SKIP() << "runs in the parent process only";
    test::TempFolder parent;
    AppGroup group(groupName, parent.path());
    test::RecordingNotifier notifier;
    DictationSession session(notifier, group);
    TranscriptHandoff handoff(group);
    ToneRelay tone(group);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_FALSE(session.activeID());
    EXPECT_FALSE(session.isTranscribing());
    EXPECT_FALSE(tone.takeRequest());
    EXPECT_FALSE(handoff.pending(before));
    EXPECT_FALSE(handoff.unseenNote());

    ASSERT_TRUE(runChild(parent.path(), "StartsASession"));
    const std::optional<QUuid> id = session.activeID();
    ASSERT_TRUE(id);
    EXPECT_TRUE(session.isTranscribing());
    EXPECT_TRUE(session.stopRequested(*id));
    EXPECT_EQ(tone.takeRequest(), Tone::casual);
    EXPECT_EQ(handoff.pending(before).value_or(HandoffTranscript{}).text, childText);
    EXPECT_EQ(handoff.unseenNote().value_or(HandoffNote{}).text, childNote);

    ASSERT_TRUE(runChild(parent.path(), "EndsItsSession"));
    EXPECT_FALSE(session.activeID());
    EXPECT_FALSE(session.isTranscribing());
    EXPECT_FALSE(handoff.pending(before));
    EXPECT_FALSE(handoff.unseenNote());
}

// Two processes write the channel at once, each change its own write, while a third reads it: every
// write survives the other process's, so the file ends with each key's last write, and a read never
// gives a value older than one read before it.
TEST(AppGroupTest, TwoWriterProcessesKeepEachOthersLastWriteAndReadsNeverGoBack) {
    if (childFolder()) GTEST_SKIP() << "runs in the parent process only";
    constexpr int writes = 300;
    const QString count = QString::number(writes);
    test::TempFolder parent;
    const auto start = [&](QProcess& peer, const QStringList& arguments) {
        peer.setProcessChannelMode(QProcess::SeparateChannels);
        peer.start(QStringLiteral(LARK_HANDOFF_PEER), QStringList{parent.path(), groupName} + arguments);
        return peer.waitForStarted(30000);
    };
    QProcess reader;
    QProcess first;
    QProcess second;
    ASSERT_TRUE(start(reader, {"read", count, "lark.first", "lark.second"}));
    ASSERT_TRUE(start(first, {"write", "lark.first", count}));
    ASSERT_TRUE(start(second, {"write", "lark.second", count}));
    // Bounded generously: a machine under load takes its time, a lost write shows in the values.
    for (QProcess* writer : {&first, &second}) {
        EXPECT_TRUE(writer->waitForFinished(100000)) << "a writer did not finish";
        EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
    }
    if (!reader.waitForFinished(10000)) {
        reader.closeWriteChannel();
        reader.waitForFinished(10000);
    }
    const QString report = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_FALSE(report.contains("backwards")) << report.toStdString();
    EXPECT_TRUE(report.startsWith("done")) << report.toStdString();

    AppGroup group(groupName, parent.path());
    EXPECT_EQ(group.defaults()->integer("lark.first"), writes);
    EXPECT_EQ(group.defaults()->integer("lark.second"), writes);
}

} // namespace
} // namespace lark
