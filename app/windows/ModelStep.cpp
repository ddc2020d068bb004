#include "app/windows/ModelStep.h"

#include "app/controller/AppState.h"
#include "app/windows/AccessibleRole.h"
#include "app/windows/Symbols.h"
#include "app/windows/WindowStyle.h"
#include "kit/models/STTCatalog.h"
#include "kit/platform/MainThread.h"
#include "kit/storage/NumberFormat.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMap>
#include <QVBoxLayout>

#include <algorithm>

namespace lark {

using namespace WindowStyle;

namespace {

// What one keyring read found: each provider's presence, and the key of the one asked about.
struct KeyringRead {
    QMap<STTProvider, KeyPresence> presence;
    QString key;
};

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    setAccessibleRole(*line, QAccessible::Separator);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QString pageHost(const QString& address) {
    const QString host = QUrl(address).host();
    return host.isEmpty() ? address : host;
}

} // namespace

ModelStep::ModelStep(OnboardingServices& services, std::function<void()> finish, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , finish_(std::move(finish)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* title = plainLabel(QStringLiteral("Choose who transcribes your voice"), this);
    setLook(*title, textFont(title3Size, true));
    layout->addWidget(title);
    auto* intro =
        plainLabel(QStringLiteral("Your dictations go directly from this computer to the provider you "
                                  "pick, using your own account. All are pay-per-use and cost "
                                  "pennies; switch any time in Settings."),
                   this);
    setLook(*intro, textFont(captionSize), secondary(*this));
    layout->addWidget(intro);

    for (const ProviderChoice& choice : providerChoices()) {
        auto* row = new ProviderRow(choice, this);
        connect(row, &ProviderRow::clicked, this,
                [this, provider = choice.provider] { selectProvider(provider); });
        layout->addWidget(row);
        rows_ << row;
    }

    pickerRow_ = new QWidget(this);
    auto* pickerLayout = new QHBoxLayout(pickerRow_);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLabel_ = plainLabel(QString(), pickerRow_, false);
    pickerLayout->addWidget(pickerLabel_);
    picker_ = new QComboBox(pickerRow_);
    // Only the user's choice writes the setting; filling the list never does.
    connect(picker_, &QComboBox::activated, this,
            [this](int index) { services_.state.setSelectedModelID(picker_->itemData(index).toString()); });
    pickerLayout->addWidget(picker_, 1);
    layout->addWidget(pickerRow_);

    layout->addWidget(divider(this));

    // Opened by a dictation that had no key: it says what becomes of that dictation.
    waitingTakeNote_ = plainLabel(waitingTakeText, this);
    setLook(*waitingTakeNote_, textFont(captionSize), warning());
    waitingTakeNote_->setVisible(services_.state.takeAwaitsKey());
    connect(&services_.state, &AppState::takeAwaitsKeyChanged, this,
            [this] { waitingTakeNote_->setVisible(services_.state.takeAwaitsKey()); });
    layout->addWidget(waitingTakeNote_);

    keyHeading_ = plainLabel(QString(), this, false);
    setLook(*keyHeading_, textFont(subheadlineSize, true));
    layout->addWidget(keyHeading_);

    auto* signUp = new QHBoxLayout;
    signUp->setSpacing(8);
    auto* how =
        plainLabel(QStringLiteral("Sign up (or in), create a key, copy it, paste it here:"), this, false);
    setLook(*how, textFont(captionSize), secondary(*this));
    signUp->addWidget(how);
    keyPageButton_ = new QPushButton(this);
    keyPageButton_->setIcon(symbolIcon(QStringLiteral("globe")));
    keyPageButton_->setFont(textFont(captionSize));
    connect(keyPageButton_, &QPushButton::clicked, this, &ModelStep::openKeyPage);
    signUp->addWidget(keyPageButton_);
    signUp->addStretch(1);
    layout->addLayout(signUp);

    auto* keyRow = new QHBoxLayout;
    keyField_ = new QLineEdit(this);
    keyField_->setEchoMode(QLineEdit::Password);
    keyField_->setEnabled(false); // until the keyring has answered
    connect(keyField_, &QLineEdit::textChanged, this, &ModelStep::showTesting);
    keyRow->addWidget(keyField_, 1);
    testButton_ = new QPushButton(this);
    connect(testButton_, &QPushButton::clicked, this, &ModelStep::testAndSave);
    keyRow->addWidget(testButton_);
    layout->addLayout(keyRow);

    outcomeRow_ = new QWidget(this);
    auto* outcomeLayout = new QHBoxLayout(outcomeRow_);
    outcomeLayout->setContentsMargins(0, 0, 0, 0);
    outcomeLayout->setSpacing(4);
    outcomeIcon_ = new QLabel(outcomeRow_);
    outcomeLayout->addWidget(outcomeIcon_, 0, Qt::AlignTop);
    // Provider answers are shown as they are, never as markup.
    outcome_ = plainLabel(QString(), outcomeRow_);
    outcome_->setFont(textFont(captionSize));
    outcome_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outcomeLayout->addWidget(outcome_, 1);
    outcomeRow_->hide();
    layout->addWidget(outcomeRow_);

    keyringNote_ = plainLabel(keyringUnavailableText, this);
    setLook(*keyringNote_, textFont(captionSize), warning());
    keyringNote_->hide();
    layout->addWidget(keyringNote_);

    layout->addStretch(1);
    layout->addSpacing(4);
    finishButton_ = new QPushButton(QStringLiteral("Finish"), this);
    finishButton_->setMinimumWidth(120);
    connect(finishButton_, &QPushButton::clicked, this, [this] {
        if (canFinish()) finish_();
    });
    layout->addWidget(finishButton_, 0, Qt::AlignHCenter);

    connect(&services_.state, &AppState::selectedModelIDChanged, this, [this] {
        showChoice();
        reloadKey();
    });
    connect(&services_.state, &AppState::catalogGenerationChanged, this, &ModelStep::showChoice);
    connect(&services_.keyTests, &KeyTestRunner::runningChanged, this, &ModelStep::showTesting);
    connect(&services_.keyTests, &KeyTestRunner::finished, this, &ModelStep::testFinished);

    showChoice();
    showTesting();
    loadKeys();
}

STTModel ModelStep::chosenModel() const {
    return STTCatalog::model(services_.state.selectedModelID()).value_or(STTCatalog::defaultModel());
}

const ProviderChoice& ModelStep::choice() const {
    const STTProvider provider = chosenModel().provider;
    const QList<ProviderChoice>& choices = providerChoices();
    const auto found = std::find_if(choices.begin(), choices.end(),
                                    [provider](const ProviderChoice& c) { return c.provider == provider; });
    return found != choices.end() ? *found : choices.first();
}

QList<STTModel> ModelStep::providerModels() const {
    const STTProvider provider = chosenModel().provider;
    QList<STTModel> models;
    for (const STTModel& model : STTCatalog::models())
        if (model.provider == provider) models << model;
    return models;
}

QString ModelStep::priceRange(STTProvider provider) {
    std::optional<double> lowest, highest;
    for (const STTModel& model : STTCatalog::models()) {
        if (model.provider != provider) continue;
        lowest = std::min(lowest.value_or(model.pricePerHour), model.pricePerHour);
        highest = std::max(highest.value_or(model.pricePerHour), model.pricePerHour);
    }
    if (!lowest) return {};
    if (*lowest == *highest)
        return QLatin1Char('$') + NumberFormat::fixed(*lowest, 2) + QStringLiteral("/hr");
    return QLatin1Char('$') + NumberFormat::fixed(*lowest, 2) + QChar(0x2013) +
           NumberFormat::fixed(*highest, 2) + QStringLiteral("/hr");
}

bool ModelStep::canFinish() const {
    return keysOnFile_.contains(chosenModel().provider);
}

void ModelStep::selectProvider(STTProvider provider) {
    for (const STTModel& model : STTCatalog::models()) {
        if (model.provider != provider) continue;
        services_.state.setSelectedModelID(model.id());
        return;
    }
}

void ModelStep::openKeyPage() {
    services_.opener.openURL(QUrl(choice().keyPage));
}

void ModelStep::testAndSave() {
    const QString key = keyField_->text();
    if (key.isEmpty() || services_.keyTests.running()) return;
    // A pasted line break could never travel in a request header; it goes nowhere.
    if (Keychain::hasControlCharacter(key)) {
        showOutcome(Outcome{false, Keychain::describe(Keychain::WriteResult::invalidKey)});
        return;
    }
    showOutcome(std::nullopt);
    services_.keyTests.start(chosenModel(), key);
}

void ModelStep::handleReturn() {
    if (keyField_->hasFocus()) {
        testAndSave();
        return;
    }
    if (finishButton_->isEnabled()) finish_();
}

void ModelStep::testFinished(const KeyTestOutcome& outcome) {
    switch (outcome.kind) {
    case KeyTestOutcome::Kind::stored:
        keysOnFile_.insert(outcome.provider);
        showOutcome(Outcome{true, successText});
        break;
    case KeyTestOutcome::Kind::refused:
    case KeyTestOutcome::Kind::notStored:
        // "Finish" stays as it was: only a stored key enables it.
        showOutcome(Outcome{false, outcome.message});
        break;
    }
    showKeys();
}

void ModelStep::loadKeys() {
    Keychain& keychain = services_.keychain;
    const STTProvider chosen = chosenModel().provider;
    const quint64 serial = ++readSerial_;
    runInBackground<KeyringRead>(
        this,
        [&keychain, chosen] {
            KeyringRead read;
            for (STTProvider provider : STTProviders::allCases) {
                const Keychain::Read stored = keychain.get(keychainAccount(provider));
                read.presence.insert(provider, AppState::keyPresence(stored));
                if (provider == chosen) read.key = stored.key;
            }
            return read;
        },
        [this, chosen, serial](KeyringRead read) {
            keysLoaded_ = true;
            for (auto it = read.presence.cbegin(); it != read.presence.cend(); ++it)
                if (it.value() == KeyPresence::found) keysOnFile_.insert(it.key());
            if (serial == readSerial_) keyRead(chosen, read.presence.value(chosen), read.key);
            showKeys();
        },
        keychain.lane());
}

void ModelStep::reloadKey() {
    showOutcome(std::nullopt);
    Keychain& keychain = services_.keychain;
    const STTProvider chosen = chosenModel().provider;
    const quint64 serial = ++readSerial_;
    keyField_->clear();
    keyField_->setEnabled(false);
    runInBackground<Keychain::Read>(
        this, [&keychain, chosen] { return keychain.get(keychainAccount(chosen)); },
        [this, chosen, serial](Keychain::Read read) {
            if (serial != readSerial_) return;
            keyRead(chosen, AppState::keyPresence(read), read.key);
        },
        keychain.lane());
}

void ModelStep::keyRead(STTProvider, KeyPresence presence, const QString& key) {
    keyField_->setText(presence == KeyPresence::found ? key : QString());
    keyField_->setEnabled(true);
    // A locked keyring is never "no key": say so instead of showing an empty field as the truth.
    keyringNote_->setVisible(presence == KeyPresence::unavailable);
    showTesting();
}

void ModelStep::showChoice() {
    const STTModel chosen = chosenModel();
    const QString label = displayName(chosen.provider);
    for (ProviderRow* row : rows_) {
        row->setChosen(row->provider() == chosen.provider);
        row->setPrice(priceRange(row->provider()));
    }

    const QList<STTModel> models = providerModels();
    pickerRow_->setVisible(models.size() >= 2);
    pickerLabel_->setText(label + QStringLiteral(" model"));
    picker_->clear();
    for (const STTModel& model : models)
        picker_->addItem(model.displayName + QStringLiteral("  (") + model.priceLabel() + QLatin1Char(')'),
                         model.id());
    picker_->setCurrentIndex(picker_->findData(chosen.id()));

    keyHeading_->setText(QStringLiteral("Get your ") + label + QStringLiteral(" API key"));
    keyPageButton_->setText(QStringLiteral("Open ") + pageHost(choice().keyPage).replace('&', "&&"));
    keyField_->setPlaceholderText(keyHint(chosen.provider));
    keyField_->setAccessibleName(label + QStringLiteral(" API key"));
    showKeys();
}

void ModelStep::showKeys() {
    for (ProviderRow* row : rows_)
        row->setKeySaved(keysOnFile_.contains(row->provider()));
    finishButton_->setEnabled(canFinish());
    emit canFinishChanged();
}

void ModelStep::showTesting() {
    const bool testing = services_.keyTests.running();
    // "&&" shows one ampersand: a single one would mark a shortcut letter.
    testButton_->setText(testing ? QString::fromUtf8("Testing\u2026") : QStringLiteral("Test && Save"));
    testButton_->setEnabled(!testing && !keyField_->text().isEmpty() && keyField_->isEnabled());
}

void ModelStep::showOutcome(std::optional<Outcome> outcome) {
    outcomeRow_->setVisible(outcome.has_value());
    if (!outcome) return;
    const QColor color = outcome->works ? success() : failure();
    setLook(*outcome_, textFont(captionSize), color);
    outcome_->setText(outcome->message);
    const QIcon icon = symbolIcon(outcome->works ? QStringLiteral("checkmark.circle.fill")
                                                 : QStringLiteral("xmark.circle.fill"));
    outcomeIcon_->setPixmap(icon.pixmap(14, 14));
}

} // namespace lark
