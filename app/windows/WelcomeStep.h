#pragma once

#include "app/controller/HotkeyChoice.h"

#include <QLabel>
#include <QList>
#include <QWidget>

namespace lark {

class AppState;

// Onboarding's first step: how dictation works, in four lines that name the dictation key the
// settings hold (and follow a change of it).
class WelcomeStep : public QWidget {
    Q_OBJECT

public:
    explicit WelcomeStep(AppState& state, QWidget* parent = nullptr);

    // The four lines as plain text (the bold parts without markup), in order.
    QStringList lines() const;

    // The first two lines for `key`, as markup with the key's name in bold.
    static QString holdLine(HotkeyChoice key);
    static QString doubleTapLine(HotkeyChoice key);

private:
    void showKey();

    AppState& state_;
    QList<QLabel*> lines_;
};

} // namespace lark
