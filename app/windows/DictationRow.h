#pragma once

#include "app/platform/DesktopOpener.h"
#include "app/windows/KeptAudioPlayer.h"
#include "kit/history/HistoryEntry.h"
#include "kit/history/HistoryStore.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <optional>

namespace lark {

// One dictation in the list: its text, a line of facts (when, where the text went, which speech
// model, which cleanup, which tone), a play button while its audio is kept, a copy button and a
// context menu.
class DictationRow : public QWidget {
    Q_OBJECT

public:
    DictationRow(const HistoryEntry& entry, HistoryStore& history, KeptAudioPlayer& player,
                 DesktopOpener& opener, QWidget* parent = nullptr);

    const HistoryEntry& entry() const { return entry_; }
    QLabel* textLabel() { return text_; }
    // The facts as shown, each "<symbol>: <text>" ("date: ..." for the date).
    QStringList facts() const { return facts_; }
    // Null while the audio is not kept.
    QToolButton* playButton() { return audio_ ? play_ : nullptr; }
    QToolButton* copyButton() { return copy_; }

    // The context menu as it would open now; the caller owns it.
    QMenu* makeContextMenu();

private:
    void addFact(QLayout* line, const QString& symbol, const QString& text, bool warning);
    // Works out again whether the audio is kept and whether it plays.
    void refreshAudio();
    void copy(const QString& text);

    HistoryEntry entry_;
    HistoryStore& history_;
    KeptAudioPlayer& player_;
    DesktopOpener& opener_;
    std::optional<QString> audio_;
    QLabel* text_ = nullptr;
    QToolButton* play_ = nullptr;
    QToolButton* copy_ = nullptr;
    QStringList facts_;
};

} // namespace lark
