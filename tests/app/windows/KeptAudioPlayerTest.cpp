/*
 * Presses play on kept WAV files and compares playingID(), the fake output's list of sounds and
 * the log with what a user should find. The fixture writes short recordings into a temporary
 * folder, and toggle() takes a dictation's ID and its path. The end of a sound is reported through
 * the fake's finish() and reaches the player once the test runs the event loop, so the order of
 * finish(), toggle() and event handling is what the two end-of-sound tests turn on.
 */
#include "app/windows/KeptAudioPlayer.h"

#include "kit/capture/WavTake.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeAudioOutput.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace lark {
namespace {

using namespace std::chrono_literals;

class KeptAudioPlayerTest : public ::testing::Test {
protected:
    // The file closes when keep() returns, which flushes the bytes before a caller hands the path
    // to toggle(). At 16000 samples a second, 1600 samples last 0.1 s.
    QString keep(const QString& name, int samples) {
        const QString path = folder.file(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(makeWAV(std::vector<int16_t>(samples, 100), 16000));
        return path;
    }

    test::TempFolder folder;
    test::FakeAudioOutput output;
    QStringList log;
    // Declared after output and log, which it uses, so it is destroyed before them.
    KeptAudioPlayer player{output, [this](const QString& line) { log << line; }};
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
};

TEST_F(KeptAudioPlayerTest, PlaysAndStopsOnASecondPress) {
    int announcements = 0;
    QObject::connect(&player, &KeptAudioPlayer::playingIDChanged, [&announcements] { ++announcements; });
    const QString path = keep("a.wav", 1600);

    player.toggle(a, path);
    EXPECT_EQ(player.playingID(), a);
    ASSERT_EQ(output.sounds.size(), 1u);
    EXPECT_EQ(output.sounds[0]->audio.frameCount(), 1600);
    EXPECT_EQ(output.sounds[0]->audio.sampleRate, 16000);
    EXPECT_EQ(output.soundingCount(), 1);

    player.toggle(a, path);
    EXPECT_EQ(player.playingID(), std::nullopt);
    EXPECT_EQ(output.soundingCount(), 0);
    // Still one sound in the list: the second press stopped it and started no other.
    EXPECT_EQ(output.sounds.size(), 1u);
    EXPECT_GE(announcements, 2);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(KeptAudioPlayerTest, AnotherDictationStopsTheFirstBeforeItSounds) {
    player.toggle(a, keep("a.wav", 1600));
    player.toggle(b, keep("b.wav", 1600));
    EXPECT_EQ(player.playingID(), b);
    ASSERT_EQ(output.sounds.size(), 2u);
    EXPECT_FALSE(output.sounds[0]->sounding);
    EXPECT_TRUE(output.sounds[1]->sounding);
}

TEST_F(KeptAudioPlayerTest, TheEndOfTheSoundStopsThePlayerFromAnyThread) {
    player.toggle(a, keep("a.wav", 1600));
    QThread* output_thread = QThread::create([this] { output.finish(0); });
    output_thread->start();
    // Joins the thread, so the end has been reported from there before the event loop below lets
    // the player hear of it.
    output_thread->wait();
    delete output_thread;
    EXPECT_TRUE(test::runEventLoopUntil([this] { return !player.playingID(); }, 5s));
    EXPECT_EQ(output.soundingCount(), 0);
}

TEST_F(KeptAudioPlayerTest, TheLateEndOfAnEarlierSoundLeavesTheNextPlaying) {
    player.toggle(a, keep("a.wav", 1600));
    // A's end is reported just before the user starts B; it arrives on the main thread after that.
    output.finish(0);
    player.toggle(b, keep("b.wav", 1600));
    // Delivers the end of a's sound while b plays; the player has to notice that it belongs to the
    // earlier sound.
    QCoreApplication::processEvents();
    EXPECT_EQ(player.playingID(), b);
    EXPECT_EQ(output.soundingCount(), 1);
}

TEST_F(KeptAudioPlayerTest, WhatCannotBePlayedLeavesThePlayerStoppedWithALogLine) {
    const QString notAudio = folder.file("note.wav");
    QFile file(notAudio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just text");
    file.close();
    struct Case {
        const char* name;
        QString path;
        std::optional<std::string> outputFailure;
        QString line;
    };
    const Case cases[] = {
        {"removed file", folder.file("gone.wav"), std::nullopt,
         "kept audio playback failed: The file could not be opened: No such file or directory"},
        {"not audio", notAudio, std::nullopt,
         "kept audio playback failed: The file is not a WAV audio file."},
        {"no sound server", keep("b.wav", 160), "Cannot reach the sound server: Connection refused",
         "kept audio playback failed: Cannot reach the sound server: Connection refused"},
    };
    // Each round starts a first, so that the failing press on b also has a sound to stop.
    for (const Case& c : cases) {
        log.clear();
        player.toggle(a, keep("a.wav", 1600));
        ASSERT_EQ(player.playingID(), a) << c.name;
        // Set after a has started, so it strikes b alone. It would stay set for a following round,
        // so the case with a failing output has to come last.
        output.failure = c.outputFailure;
        player.toggle(b, c.path);
        EXPECT_EQ(player.playingID(), std::nullopt) << c.name;
        EXPECT_EQ(output.soundingCount(), 0) << c.name << ": the other dictation stopped";
        EXPECT_EQ(log, QStringList{c.line}) << c.name;
    }
}

} // namespace
} // namespace lark
