#pragma once

#include "kit/keys/APIKeySlot.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lark {

class Keychain;

// One API key of the Models tab: the provider's name, a masked field with the key in the keyring, a
// Save button and the note of what the key is used for. The keyring is read and written off the main
// thread (a locked keyring may ask the user to unlock it); the row shows "Saved" only for a key the
// keyring holds, and a write the keyring refused leaves the row unsaved with the keyring's reason.
class KeychainKeyRow : public QWidget {
    Q_OBJECT

public:
    // `keychain` must outlive the background reads and writes (the application's keychain does).
    // `saved` runs after each key the keyring stored.
    KeychainKeyRow(const APIKeySlot& slot, Keychain& keychain, std::function<void()> saved,
                   QWidget* parent = nullptr);

    // Reads the stored key into the field, unless the user has typed since the read began: typing is
    // never overwritten.
    void load();
    // Stores the field's text; does nothing while it is empty.
    void save();
    void setUsage(const std::optional<QString>& usage);

    QString key() const;
    const QString& storedKey() const { return storedKey_; }
    // The field holds a key, and it is the one the keyring holds.
    bool isSaved() const;
    // Why the last read or write failed; empty after one that worked.
    QString problem() const;

signals:
    // A read or write has come back.
    void keyringAnswered();

private:
    void refresh();
    void setProblem(const QString& text);

    APIKeySlot slot_;
    Keychain& keychain_;
    std::function<void()> saved_;
    QString storedKey_;
    // Raised by every edit, so an answer can tell whether the user typed while it was underway.
    quint64 edits_ = 0;
    // Raised by every load and save, so only the latest answer applies.
    quint64 requests_ = 0;
    bool saving_ = false;

    QLineEdit* field_;
    QPushButton* button_;
    QLabel* usage_;
    QLabel* problem_;
};

} // namespace lark
