#pragma once

#include "app/pill/PillActions.h"
#include "kit/cleanup/Tone.h"

#include <QPainterPath>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QToolButton;

namespace lark {

class AppState;
class WindowOpeners;

// The small card of controls beside the idle pill, opened by the pill's gear: close, a hands-free
// dictation, a copy of the last dictation, the tone and the settings. Every action that leaves the card
// closes it. Its buttons never take the focus, so the application the user types into keeps it.
class PillCardView : public QWidget {
    Q_OBJECT
public:
    PillCardView(AppState& state, PillActions actions, WindowOpeners& windows, QWidget* parent = nullptr);

    // The card's rounded rectangle at `size`.
    static QPainterPath outline(QSize size);

    // Puts the newest dictation's text on the clipboard as plain text and shows "Copied"; nothing
    // without a dictation.
    void copyLastDictation();

    QToolButton& closeButton() { return *close_; }
    QPushButton& dictateButton() { return *dictate_; }
    QPushButton& copyButton() { return *copy_; }
    QAbstractButton& toneButton(Tone tone);
    QPushButton& settingsButton() { return *settings_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openSettings();
    void showTone();
    void showHistory();

    AppState& state_;
    PillActions actions_;
    WindowOpeners& windows_;
    QToolButton* close_;
    QPushButton* dictate_;
    QPushButton* copy_;
    QButtonGroup* tones_;
    QPushButton* settings_;
};

} // namespace lark
