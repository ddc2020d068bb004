#pragma once

#include "app/controller/MainWindowModel.h"
#include "app/windows/KeptAudioPlayer.h"
#include "kit/capture/WavTake.h"
#include "kit/history/HistoryStore.h"
#include "kit/history/KeptAudio.h"
#include "tests/support/FakeAudioOutput.h"
#include "tests/support/FakeDesktopOpener.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QFile>

#include <vector>

namespace lark::test {

// What the main window's views work with: a history in a temporary folder (kept audio there too),
// the window's model on temporary defaults, a player on a fake output and a fake opener.
class WindowHarness {
public:
    WindowHarness() { KeptAudio::setDirectoryOverride(folder.file("recent-audio")); }

    // Adds a dictation one second after the last; the newest comes first in the history.
    HistoryEntry dictate(HistoryEntry entry) {
        clock.advance(1);
        if (entry.id.isNull()) entry.id = QUuid::createUuid();
        if (!entry.date.isValid()) entry.date = clock.now();
        history.add(entry);
        return entry;
    }
    HistoryEntry dictate(const QString& text) { return dictate(HistoryEntry{{}, text, {}}); }

    // Keeps a short take as the entry's audio.
    QString keepAudio(const QUuid& id) {
        QDir().mkpath(KeptAudio::directory());
        const QString path =
            KeptAudio::directory() + "/" + id.toString(QUuid::WithoutBraces).toUpper() + ".wav";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(makeWAV(std::vector<int16_t>(1600, 0), 16000));
        return path;
    }

    TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    TestClock clock{QDateTime(QDate(2025, 3, 2), QTime(9, 0), Qt::UTC)};
    HistoryStore history{folder.file("library"), defaults, nullptr, clock};
    MainWindowModel model{defaults};
    FakeAudioOutput output;
    QStringList log;
    KeptAudioPlayer player{output, [this](const QString& line) { log << line; }};
    FakeDesktopOpener opener;
};

} // namespace lark::test
