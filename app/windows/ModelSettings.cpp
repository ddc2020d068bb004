/*
 * Lets the user choose the transcription model, the false-start mode and the cleanup model, and
 * enter the API keys. A choice goes only to the state, whose change signals run refresh(), the one
 * place that brings pickers, notices and warnings in line with it. A key stored by a row raises
 * the state's keychain generation, which leads to refresh() as well. Whether the cleanup model has
 * its key is asked with a callback, so that warning may follow later. fillPickers() empties the
 * selection and must always be followed by refresh().
 */
#include "app/windows/ModelSettings.h"

#include "app/controller/AppState.h"
#include "app/windows/ComboHeaders.h"
#include "app/windows/FocusWheelComboBox.h"
#include "app/windows/KeychainKeyRow.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "kit/cleanup/CleanupHealth.h"
#include "kit/keys/APIKeyCatalog.h"
#include "kit/models/CleanupCatalog.h"
#include "kit/models/ModelNotices.h"
#include "kit/models/STTCatalog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace lark {

using SettingsForm::caption;

namespace {

// A picker with its title to the left.
// The titles of the pickers, one under the other in the tab: each as wide as the widest, so that the
// pickers start at one x.
const QString pickerTitles[] = {QStringLiteral("Model"), QStringLiteral("False-start removal"),
                                QStringLiteral("Cleanup model")};

// The width is measured afresh for each row over all the titles in pickerTitles. A title missing
// from that list would not be counted, and a wider one would push its picker out of line.
QHBoxLayout* titled(const QString& title, QWidget* picker, QWidget* parent) {
    auto* row = new QHBoxLayout;
    // The sections' own spacing, also for a picker inside a panel of its own that would take the style's.
    row->setSpacing(8);
    auto* label = new QLabel(title, parent);
    int widest = 0;
    for (const QString& each : pickerTitles) {
        QLabel measured(each);
        // A label without a parent has the application's font, so it is given the font the real
        // one will be drawn with.
        measured.setFont(label->font());
        widest = std::max(widest, measured.sizeHint().width());
    }
    label->setMinimumWidth(widest);
    row->addWidget(label);
    row->addWidget(picker, 1);
    return row;
}

// A notice of an automatic model switch: the circling arrows and the message.
QWidget* notice(QLabel*& text, QWidget* parent) {
    // Hands back the holder and, through `text`, the label inside it, which showNotice() needs as
    // a pair. The holder starts hidden, so no empty row shows before there is a message.
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(holder);
    const QIcon symbol = symbolIcon(QStringLiteral("arrow.triangle.2.circlepath"));
    icon->setPixmap(symbol.pixmap(14, 14));
    // Without the symbol the icon is hidden, so that it leaves no gap before the message.
    icon->setVisible(!symbol.isNull());
    row->addWidget(icon, 0, Qt::AlignTop);
    text = SettingsForm::plainLabel({}, holder);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    holder->setVisible(false);
    return holder;
}

void showNotice(QWidget* holder, QLabel* text, const std::optional<QString>& message) {
    // No message clears the old text as well as hiding the row.
    text->setText(message.value_or(QString()));
    holder->setVisible(message.has_value());
}

void select(FocusWheelComboBox* picker, const QVariant& value) {
    // A selection made from code stays silent; only the user's own choice is to reach the state.
    const QSignalBlocker blocker(picker);
    picker->setCurrentIndex(picker->findData(value)); // -1 when no row carries it
}

} // namespace

ModelSettings::ModelSettings(AppState& state, Keychain& keychain, const Defaults& defaults,
                             const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , keychain_(keychain)
    , defaults_(defaults)
    , clock_(clock) {
    // The three sections create the pickers, labels and key rows that fillPickers() and refresh()
    // write to, so they are made before either runs.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(makeTranscription());
    layout->addWidget(makeCleanup());
    layout->addWidget(makeKeys());
    layout->addStretch(1);

    // One loop can connect these because they share a signature; a signal with other parameters
    // would need a connect of its own.
    for (auto signal : {&AppState::selectedModelIDChanged, &AppState::falseStartModeChanged,
                        &AppState::cleanupModelIDChanged, &AppState::keychainGenerationChanged})
        connect(&state_, signal, this, &ModelSettings::refresh);
    connect(&state_, &AppState::catalogGenerationChanged, this, [this] {
        // Refilling drops the selection, and refresh() then chooses the state's models again among
        // the new rows.
        fillPickers();
        refresh();
    });
    fillPickers();
    refresh();
}

QString ModelSettings::modeDescription(FalseStartMode mode) {
    switch (mode) {
    case FalseStartMode::off:
        return QStringLiteral("Transcripts are kept exactly as spoken.");
    case FalseStartMode::basic:
        return QStringLiteral(
            "Removes only word-for-word restarts (“I went to— I went to…”). Free and instant; "
            "never touches rephrased restarts.");
    case FalseStartMode::ai:
        return QStringLiteral("A small AI model also removes rephrased restarts (“what I want— what I need "
                              "is…”). Costs a fraction of a cent per dictation; falls back to Basic if "
                              "unavailable.");
    }
    return {};
}

QWidget* ModelSettings::makeTranscription() {
    const auto [box, layout] = SettingsForm::section(QStringLiteral("Transcription model"), this);
    speechModel_ = new FocusWheelComboBox(box);
    speechModel_->setObjectName(QStringLiteral("speechModel"));
    speechModel_->setAccessibleName(QStringLiteral("Model"));
    // `activated` comes only from the user, not from setCurrentIndex(), so refresh() cannot write
    // back to the state through here.
    connect(speechModel_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = speechModel_->itemData(index);
        // A row without data carries no model ID, and choosing it changes nothing.
        if (id.isValid()) state_.setSelectedModelID(id.toString());
    });
    layout->addLayout(titled(QStringLiteral("Model"), speechModel_, box));
    speechNotice_ = notice(speechNoticeText_, box);
    speechNotice_->setObjectName(QStringLiteral("speechNotice"));
    layout->addWidget(speechNotice_);
    // The state is asked about syncing once, while the tab is built; refresh() does not touch this
    // caption.
    layout->addWidget(
        caption(QStringLiteral("Prices are per hour of audio. A heavy day of dictation is a few "
                               "minutes of audio — even the priciest model costs pennies. ") +
                    (state_.syncsAcrossDevices()
                         ? QStringLiteral("Model and cleanup choices sync across your devices.")
                         : QStringLiteral("Model and cleanup choices are kept on this computer.")),
                box));
    return box;
}

QWidget* ModelSettings::makeCleanup() {
    const auto [box, layout] = SettingsForm::section(QStringLiteral("Cleanup model"), this);
    falseStartMode_ = new FocusWheelComboBox(box);
    falseStartMode_->setObjectName(QStringLiteral("falseStartMode"));
    falseStartMode_->setAccessibleName(QStringLiteral("False-start removal"));
    for (FalseStartMode mode : FalseStartModes::allCases)
        falseStartMode_->addItem(displayName(mode), rawValue(mode));
    // The rows carry the mode's raw value as text, which is turned back into a mode here; a text
    // that names no mode is ignored.
    connect(falseStartMode_, &QComboBox::activated, this, [this](int index) {
        if (auto mode = fromRawValue<FalseStartMode>(falseStartMode_->itemData(index).toString()))
            state_.setFalseStartMode(*mode);
    });
    layout->addLayout(titled(QStringLiteral("False-start removal"), falseStartMode_, box));
    modeDescription_ = caption({}, box);
    modeDescription_->setObjectName(QStringLiteral("modeDescription"));
    layout->addWidget(modeDescription_);

    // What matters only to the AI mode sits in one panel, so refresh() shows or hides it with a
    // single call.
    aiOnly_ = new QWidget(box);
    aiOnly_->setObjectName(QStringLiteral("aiCleanup"));
    auto* ai = new QVBoxLayout(aiOnly_);
    ai->setContentsMargins(0, 0, 0, 0);
    cleanupModel_ = new FocusWheelComboBox(aiOnly_);
    cleanupModel_->setObjectName(QStringLiteral("cleanupModel"));
    cleanupModel_->setAccessibleName(QStringLiteral("Cleanup model"));
    connect(cleanupModel_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = cleanupModel_->itemData(index);
        if (id.isValid()) state_.setCleanupModelID(id.toString());
    });
    ai->addLayout(titled(QStringLiteral("Cleanup model"), cleanupModel_, aiOnly_));
    cleanupNotice_ = notice(cleanupNoticeText_, aiOnly_);
    cleanupNotice_->setObjectName(QStringLiteral("cleanupNotice"));
    ai->addWidget(cleanupNotice_);
    missingKey_ = caption({}, aiOnly_, SettingsForm::Tone::warning);
    missingKey_->setObjectName(QStringLiteral("missingKey"));
    // Stays hidden until checkCleanupKey() has an answer, so the tab does not open with a warning
    // that may prove wrong.
    missingKey_->setVisible(false);
    ai->addWidget(missingKey_);
    health_ = caption({}, aiOnly_, SettingsForm::Tone::warning);
    health_->setObjectName(QStringLiteral("cleanupHealth"));
    ai->addWidget(health_);
    layout->addWidget(aiOnly_);
    return box;
}

QWidget* ModelSettings::makeKeys() {
    const auto [box, layout] = SettingsForm::section(QStringLiteral("API keys"), this);
    // One row for each slot, in the catalog's order. refresh() pairs rows and slots by index, so
    // keySlots() must keep giving the same slots in the same order.
    for (const APIKeySlot& slot : APIKeyCatalog::keySlots()) {
        auto* row = new KeychainKeyRow(
            slot, keychain_, [this] { state_.raiseKeychainGeneration(); }, box);
        keyRows_ << row;
        layout->addWidget(row);
    }
    // The desktop's keyring holds the keys on this computer only: nothing syncs them to the user's other
    // computers, so the caption says where they are.
    layout->addWidget(
        caption(QStringLiteral("Keys are stored in your desktop's keyring on this computer. They "
                               "never go in files or the store that syncs your dictionary."),
                box));
    return box;
}

void ModelSettings::fillPickers() {
    {
        const QSignalBlocker blocker(speechModel_);
        speechModel_->clear();
        // Taken once and gone through for each provider, so the models keep the catalog's order
        // within their group.
        const QList<STTModel> models = STTCatalog::models();
        // Every provider's group is built, also one the catalog lists no model of.
        for (STTProvider provider : STTProviders::allCases) {
            addComboHeader(*speechModel_, displayName(provider));
            for (const STTModel& model : models)
                if (model.provider == provider)
                    speechModel_->addItem(model.fullDisplayName() + QStringLiteral("  (") +
                                              model.priceLabel() + QStringLiteral(")"),
                                          model.id());
        }
    }
    {
        const QSignalBlocker blocker(cleanupModel_);
        // The row shows the name and the note but carries the ID, which is what select() looks for
        // and what the state stores.
        cleanupModel_->clear();
        for (const CleanupModel& model : CleanupCatalog::models())
            cleanupModel_->addItem(model.displayName + QStringLiteral(" — ") + model.note, model.id());
    }
}

void ModelSettings::refresh() {
    // The choices and the time are read once at the top, so that everything below describes the
    // same moment and both notices are judged by the same clock reading.
    const QString speechID = state_.selectedModelID();
    const FalseStartMode mode = state_.falseStartMode();
    const QString cleanupID = state_.cleanupModelID();
    const QDateTime now = clock_.now();

    // An ID the catalog does not list has no row, and the picker is then left without a selection.
    select(speechModel_, speechID);
    showNotice(speechNotice_, speechNoticeText_,
               ModelNotices::settingsNotice(defaults_, ModelSwitch::Kind::transcription, speechID, now));

    select(falseStartMode_, rawValue(mode));
    modeDescription_->setText(modeDescription(mode));
    const bool ai = mode == FalseStartMode::ai;
    aiOnly_->setVisible(ai);
    select(cleanupModel_, cleanupID);
    showNotice(cleanupNotice_, cleanupNoticeText_,
               ModelNotices::settingsNotice(defaults_, ModelSwitch::Kind::cleanup, cleanupID, now));
    // No warning gives an empty label, which is hidden so that it takes no room.
    const std::optional<QString> failing = CleanupHealth::warning(defaults_, cleanupID);
    health_->setText(failing ? QStringLiteral("⚠️ ") + *failing : QString());
    health_->setVisible(failing.has_value());
    // Leaving the AI mode does not cancel a check already underway. Its answer still arrives, but
    // it reads the mode again and keeps the warning hidden.
    if (ai)
        checkCleanupKey();
    else
        missingKey_->setVisible(false);

    // Every row is told its use on each refresh, since one choice can change two rows: the key no
    // longer needed and the one needed now.
    for (qsizetype i = 0; i < keyRows_.size(); ++i)
        keyRows_[i]->setUsage(APIKeyCatalog::usage(APIKeyCatalog::keySlots()[i], speechID, mode, cleanupID));
}

void ModelSettings::checkCleanupKey() {
    // Numbers the checks so that only the newest counts. If the model changes twice quickly,
    // checks 1 and 2 are both underway; answer 1 finds the counter at 2 and is dropped, whichever
    // comes first.
    const quint64 check = ++keyChecks_;
    // For an ID the catalog does not know, the warning names the default model's provider.
    const CleanupModel model =
        CleanupCatalog::model(state_.cleanupModelID()).value_or(CleanupCatalog::defaultModel());
    // The state outlives this tab; the answer must not reach a tab that is gone.
    QPointer<ModelSettings> self(this);
    state_.cleanupModelHasKey([self, this, check, provider = model.provider](KeyPresence presence) {
        // `self` has to be tested first: keyChecks_ is a member and must not be read once the tab
        // is gone.
        if (!self || check != keyChecks_) return; // a later check answers instead
        // A keyring that cannot be read says nothing about the key: no warning then.
        const bool missing = presence == KeyPresence::none && state_.falseStartMode() == FalseStartMode::ai;
        // The text is set even when the key is there; only the visibility depends on the answer.
        missingKey_->setText(
            QStringLiteral("⚠️ No ") + displayName(provider) +
            QStringLiteral(" key on this computer — dictations fall back to Basic rules until "
                           "you add one below."));
        missingKey_->setVisible(missing);
        // Sent for every answer that was not dropped, with or without a warning.
        emit cleanupKeyChecked();
    });
}

void ModelSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored,
    // and needs no new reading of the keys.
    if (event->spontaneous()) return;
    // The notices depend on the time and the defaults, and no signal connected here tells of
    // either, so each opening of the tab brings them up to date. The rows read the keyring here
    // rather than in this class's constructor, and load() leaves alone what the user has typed
    // since the read began.
    fillPickers();
    refresh();
    for (KeychainKeyRow* row : keyRows_)
        row->load();
}

} // namespace lark
