#pragma once

#include "kit/models/FalseStartMode.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace lark {

class AppState;
class Clock;
class Defaults;
class FocusWheelComboBox;
class Keychain;
class KeychainKeyRow;

// The settings' Models tab: the speech model, false-start removal and the cleanup model, the notices
// of an automatic model switch, of a missing cleanup key and of a failing cleanup model, and one row
// per API key. The pickers write a setting only when the user picks a row; a selected id that no row
// carries leaves its picker without a choice. Main thread only.
class ModelSettings : public QWidget {
    Q_OBJECT

public:
    // `keychain` must outlive the background reads (the application's keychain does).
    ModelSettings(AppState& state, Keychain& keychain, const Defaults& defaults, const Clock& clock,
                  QWidget* parent = nullptr);

    // The description under the false-start picker.
    static QString modeDescription(FalseStartMode mode);

signals:
    // The keyring answered whether the cleanup model's provider has a key.
    void cleanupKeyChecked();

protected:
    // Each showing reads the catalog, the notices and the keys again.
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeTranscription();
    QWidget* makeCleanup();
    QWidget* makeKeys();

    void fillPickers();
    void refresh();
    void checkCleanupKey();

    AppState& state_;
    Keychain& keychain_;
    const Defaults& defaults_;
    const Clock& clock_;
    quint64 keyChecks_ = 0;

    FocusWheelComboBox* speechModel_ = nullptr;
    QWidget* speechNotice_ = nullptr;
    QLabel* speechNoticeText_ = nullptr;
    FocusWheelComboBox* falseStartMode_ = nullptr;
    QLabel* modeDescription_ = nullptr;
    QWidget* aiOnly_ = nullptr;
    FocusWheelComboBox* cleanupModel_ = nullptr;
    QWidget* cleanupNotice_ = nullptr;
    QLabel* cleanupNoticeText_ = nullptr;
    QLabel* missingKey_ = nullptr;
    QLabel* health_ = nullptr;
    QList<KeychainKeyRow*> keyRows_;
};

} // namespace lark
