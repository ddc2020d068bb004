#pragma once

#include "app/controller/KeyPresence.h"
#include "app/windows/OnboardingServices.h"
#include "app/windows/ProviderChoice.h"
#include "app/windows/ProviderRow.h"
#include "kit/models/STTModel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace lark {

// Onboarding's last step: the provider (and, where it offers several, the model) that transcribes,
// and a key for it that is tested with the provider and stored in the keyring only when the provider
// takes it. "Finish" needs a stored key for the chosen provider. Built anew each time the step comes
// on screen; the keyring is read off the main thread.
class ModelStep : public QWidget {
    Q_OBJECT

public:
    static inline const QString successText = QString::fromUtf8("Key works \u2014 you're all set.");
    static inline const QString waitingTakeText = QString::fromUtf8(
        "Your dictation is waiting \u2014 it will be transcribed as soon as a key is saved.");
    static inline const QString keyringUnavailableText = QString::fromUtf8(
        "Keyring locked \u2014 a stored key can't be read while the keyring is locked or unavailable. Unlock "
        "it, then come back to this step.");

    // `finish` ends onboarding.
    ModelStep(OnboardingServices& services, std::function<void()> finish, QWidget* parent = nullptr);

    // The selected speech model, else the catalog's default.
    STTModel chosenModel() const;
    // The row of the chosen provider (Groq's when none matches).
    const ProviderChoice& choice() const;
    // The catalog's models of the chosen provider, in catalog order.
    QList<STTModel> providerModels() const;
    // "$0.04/hr", "$0.04–0.11/hr", or empty when the catalog has no model of the provider.
    static QString priceRange(STTProvider provider);
    // Whether the chosen provider has a stored key, so "Finish" may end onboarding.
    bool canFinish() const;
    const QSet<STTProvider>& keysOnFile() const { return keysOnFile_; }
    // The first keyring read has come back.
    bool keysLoaded() const { return keysLoaded_; }

    // The provider's first model becomes the selected model; nothing when the catalog has none.
    void selectProvider(STTProvider provider);
    // The chosen provider's page for making keys, in the browser.
    void openKeyPage();
    // Tests the key field's text with the chosen model and stores it when the provider takes it.
    // Nothing happens for an empty field or while a test runs.
    void testAndSave();
    // Return in the window: tests the key when the key field has the focus, else finishes when it
    // may.
    void handleReturn();

    QList<ProviderRow*> rows() const { return rows_; }
    QLabel* pickerLabel() { return pickerLabel_; }
    QComboBox* modelPicker() { return picker_; }
    QLabel* keyHeading() { return keyHeading_; }
    QPushButton* keyPageButton() { return keyPageButton_; }
    QLineEdit* keyField() { return keyField_; }
    QPushButton* testButton() { return testButton_; }
    QLabel* outcomeLabel() { return outcome_; }
    QLabel* keyringNote() { return keyringNote_; }
    QLabel* waitingTakeNote() { return waitingTakeNote_; }
    QPushButton* finishButton() { return finishButton_; }

signals:
    // "Finish" became possible or impossible (a key was stored or read, the provider changed).
    void canFinishChanged();

private:
    struct Outcome {
        bool works = false;
        QString message;
    };

    void loadKeys();
    void reloadKey();
    void showChoice();
    void showKeys();
    void showTesting();
    void showOutcome(std::optional<Outcome> outcome);
    void testFinished(const KeyTestOutcome& outcome);
    void keyRead(STTProvider provider, KeyPresence presence, const QString& key);

    OnboardingServices& services_;
    std::function<void()> finish_;
    QSet<STTProvider> keysOnFile_;
    bool keysLoaded_ = false;
    // Only the latest keyring read fills the field.
    quint64 readSerial_ = 0;

    QList<ProviderRow*> rows_;
    QWidget* pickerRow_ = nullptr;
    QLabel* pickerLabel_ = nullptr;
    QComboBox* picker_ = nullptr;
    QLabel* keyHeading_ = nullptr;
    QPushButton* keyPageButton_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QLabel* outcomeIcon_ = nullptr;
    QLabel* outcome_ = nullptr;
    QWidget* outcomeRow_ = nullptr;
    QLabel* keyringNote_ = nullptr;
    QLabel* waitingTakeNote_ = nullptr;
    QPushButton* finishButton_ = nullptr;
};

} // namespace lark
