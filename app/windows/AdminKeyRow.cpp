/*
 * Keeps slow keyring calls off the window's thread while the user reads or replaces the stored
 * key. The constructor builds the field and starts load(), whose answer may arrive after typing
 * has begun; save() sends the typed text back in the same way. Two flags order these overlapping
 * steps: edited_ keeps a late read off the user's text, and saving_ admits one write at a time.
 */
#include "app/windows/AdminKeyRow.h"

#include "app/windows/UsageViewStyle.h"
#include "kit/platform/MainThread.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

using namespace UsageViewStyle;

AdminKeyRow::AdminKeyRow(UsageProvider provider, Keychain& keychain, QWidget* parent)
    : QWidget(parent)
    , provider_(provider)
    , keychain_(keychain) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("adminKeyField"));
    field_->setAccessibleName(QStringLiteral("Admin key"));
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(adminKeyPlaceholder(provider));
    row->addWidget(field_, 1);

    saveButton_ = new QPushButton(QStringLiteral("Save"), this);
    saveButton_->setObjectName(QStringLiteral("adminKeySave"));
    saveButton_->setAccessibleName(QStringLiteral("Save admin key"));
    saveButton_->setAutoDefault(false);
    row->addWidget(saveButton_);

    error_ = plainLabel(QString(), this);
    error_->setObjectName(QStringLiteral("adminKeyError"));
    error_->setWordWrap(true);
    error_->setFont(caption(this));
    setTextColor(error_, warning(this));
    error_->hide();
    layout->addWidget(error_);

    // textEdited fires for typing, not for setText, so filling in the stored key does not count as
    // an edit. edited_ is never reset: a field typed in and then cleared stays empty when the read
    // answers.
    connect(field_, &QLineEdit::textEdited, this, [this] {
        edited_ = true;
        updateSaveButton();
    });
    connect(field_, &QLineEdit::returnPressed, this, &AdminKeyRow::save);
    connect(saveButton_, &QPushButton::clicked, this, &AdminKeyRow::save);
    updateSaveButton();
    load();
}

void AdminKeyRow::updateSaveButton() {
    saveButton_->setEnabled(!field_->text().isEmpty() && !saving_);
}

void AdminKeyRow::load() {
    const std::optional<QString> account = adminKeyAccount(provider_);
    if (!account) return;
    Keychain& keychain = keychain_;
    // The task captures the keychain and a copy of the account, not this, so it touches no widget
    // from the pool.
    runInBackground<Keychain::Read>(
        this, [&keychain, account = *account] { return keychain.get(account); },
        [this](Keychain::Read read) {
            // What the user typed meanwhile wins over the stored key.
            if (edited_ || read.status != Keychain::Status::found) return;
            field_->setText(read.key);
            updateSaveButton();
        },
        keychain.lane());
}

void AdminKeyRow::save() {
    const QString key = field_->text();
    const std::optional<QString> account = adminKeyAccount(provider_);
    // Return in the field arrives here even while the button is disabled, so the button's
    // conditions are checked again.
    if (key.isEmpty() || !account || saving_) return;
    saving_ = true;
    updateSaveButton();
    error_->hide();
    Keychain& keychain = keychain_;
    runInBackground<Keychain::WriteResult>(
        this, [&keychain, key, account = *account] { return keychain.set(key, account); },
        [this](Keychain::WriteResult result) {
            // Cleared before the result is looked at, so a refused write can be tried again with
            // the text still in the field.
            saving_ = false;
            updateSaveButton();
            if (result != Keychain::WriteResult::stored) {
                error_->setText(Keychain::describe(result));
                error_->show();
                return;
            }
            emit saved();
        },
        keychain.lane());
}

} // namespace lark
