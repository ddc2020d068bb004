/*
 * Lets the user view, edit and store one API key, with the keyring's work done in the background.
 * load() and save() each take a new number from requests_, and an answer changes the shown key or
 * problem only if its number is still the newest. edits_ separately tells whether the user typed
 * while a load was under way. refresh() derives the button from the field, the last known stored
 * key and saving_, so it must follow a change to any of them. The constructor reads nothing from
 * the keyring; that waits for load().
 */
#include "app/windows/KeychainKeyRow.h"

#include "app/windows/SettingsForm.h"
#include "kit/keys/Keychain.h"
#include "kit/platform/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

KeychainKeyRow::KeychainKeyRow(const APIKeySlot& slot, Keychain& keychain, std::function<void()> saved,
                               QWidget* parent)
    : QWidget(parent)
    , slot_(slot)
    , keychain_(keychain)
    , saved_(std::move(saved)) {
    setObjectName(slot_.id);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    QLabel* title = SettingsForm::plainLabel(slot_.displayName, this);
    QFont font = title->font();
    font.setWeight(QFont::Medium);
    title->setFont(font);
    layout->addWidget(title);

    auto* row = new QHBoxLayout;
    field_ = new QLineEdit(this);
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(slot_.keyHint);
    field_->setAccessibleName(slot_.displayName);
    // textEdited is emitted for the user's typing but not for setText(), so a key filled in by
    // load() does not count as an edit. textChanged covers both, which keeps the button right in
    // either case.
    connect(field_, &QLineEdit::textEdited, this, [this] { ++edits_; });
    connect(field_, &QLineEdit::textChanged, this, &KeychainKeyRow::refresh);
    connect(field_, &QLineEdit::returnPressed, this, &KeychainKeyRow::save);
    row->addWidget(field_, 1);
    button_ = new QPushButton(QStringLiteral("Save"), this);
    connect(button_, &QPushButton::clicked, this, &KeychainKeyRow::save);
    row->addWidget(button_);
    layout->addLayout(row);

    usage_ = SettingsForm::caption({}, this);
    usage_->setVisible(false);
    layout->addWidget(usage_);
    problem_ = SettingsForm::caption({}, this, SettingsForm::Tone::warning);
    problem_->setVisible(false);
    layout->addWidget(problem_);
    refresh();
}

QString KeychainKeyRow::key() const {
    return field_->text();
}

QString KeychainKeyRow::problem() const {
    return problem_->text();
}

// An empty field does not count as saved, although storedKey_ is empty too when the keyring holds
// no key.
bool KeychainKeyRow::isSaved() const {
    return !key().isEmpty() && key() == storedKey_;
}

void KeychainKeyRow::setUsage(const std::optional<QString>& usage) {
    usage_->setText(usage.value_or(QString()));
    usage_->setVisible(usage.has_value());
}

void KeychainKeyRow::load() {
    const quint64 request = ++requests_;
    const quint64 editsAtStart = edits_;
    // The task captures the keychain and a copy of the account rather than this row, so it touches
    // no widget or member off the main thread.
    Keychain& keychain = keychain_;
    const QString account = slot_.keychainAccount;
    runInBackground<Keychain::Read>(
        this, [&keychain, account] { return keychain.get(account); },
        [this, request, editsAtStart](Keychain::Read read) {
            if (request != requests_) return; // a later load or save answers instead
            // A failed read says nothing about what is stored, so storedKey_ and the field stay as
            // they were.
            if (read.status == Keychain::Status::unavailable) {
                setProblem(QStringLiteral("The keyring is unavailable or locked, so the stored key could "
                                          "not be read."));
            } else {
                storedKey_ = read.status == Keychain::Status::found ? read.key : QString();
                // If edits_ was 4 at the start and is 5 now, the user typed meanwhile: the stored
                // key is remembered for the comparison, but the typed text stays.
                if (edits_ == editsAtStart) field_->setText(storedKey_);
                setProblem({});
            }
            refresh();
            emit keyringAnswered();
        },
        keychain.lane());
}

void KeychainKeyRow::save() {
    const QString typed = key();
    if (typed.isEmpty()) return;
    // Also retires a load still under way, whose older key could otherwise replace the one being
    // saved.
    const quint64 request = ++requests_;
    saving_ = true;
    refresh();
    Keychain& keychain = keychain_;
    const QString account = slot_.keychainAccount;
    runInBackground<Keychain::WriteResult>(
        this, [&keychain, account, typed] { return keychain.set(typed, account); },
        [this, request, typed](Keychain::WriteResult result) {
            if (request == requests_) saving_ = false;
            if (result == Keychain::WriteResult::stored) {
                if (request == requests_) {
                    storedKey_ = typed;
                    setProblem({});
                }
                // Called even when a newer request has overtaken this one, because the keyring did
                // change; only the row's own state is left to the newer answer.
                if (saved_) saved_();
            } else if (request == requests_) {
                setProblem(Keychain::describe(result));
            }
            refresh();
            emit keyringAnswered();
        },
        keychain.lane());
}

void KeychainKeyRow::setProblem(const QString& text) {
    problem_->setText(text);
    problem_->setVisible(!text.isEmpty());
}

void KeychainKeyRow::refresh() {
    const bool saved = isSaved();
    button_->setText(saved ? QStringLiteral("Saved") : QStringLiteral("Save"));
    // Five rows have this button: a screen reader says whose key it saves.
    button_->setAccessibleName(saved ? slot_.displayName + QStringLiteral(" key saved")
                                     : QStringLiteral("Save ") + slot_.displayName + QStringLiteral(" key"));
    // With "abc" stored, typing "abcd" enables the button, and going back to "abc" shows "Saved"
    // and disables it again.
    button_->setEnabled(!saved && !key().isEmpty() && !saving_);
}

} // namespace lark
