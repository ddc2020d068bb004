#pragma once

#include "kit/keys/Keychain.h"
#include "kit/usage/UsageProvider.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lark {

// The field in which the user stores an organization admin key for OpenAI or Anthropic. It shows the
// stored key (hidden) once the keyring has answered; Save, or Return in the field, stores what is typed.
// A write the keyring refuses is said under the field. The keyring is read and written on the thread
// pool.
class AdminKeyRow : public QWidget {
    Q_OBJECT

public:
    // `keychain` must outlive the thread pool's tasks.
    AdminKeyRow(UsageProvider provider, Keychain& keychain, QWidget* parent = nullptr);

    UsageProvider provider() const { return provider_; }

signals:
    // The key was stored.
    void saved();

private:
    void load();
    void save();
    void updateSaveButton();

    UsageProvider provider_;
    Keychain& keychain_;
    QLineEdit* field_;
    QPushButton* saveButton_;
    QLabel* error_;
    bool edited_ = false;
    bool saving_ = false;
};

} // namespace lark
