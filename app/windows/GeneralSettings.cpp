/*
 * Builds the General settings as a column of sections and keeps their controls in step with the
 * application state. Each make function creates one section and connects its controls, so a user's
 * click goes straight to a setter of AppState or to the update control. Changes come back through
 * signals to three refresh functions, for updates, settings and permissions, which read the
 * current values and write them into the widgets. The sections must exist before the first
 * refresh. Showing the tab also asks again for what can change outside the application.
 */
#include "app/windows/GeneralSettings.h"

#include "app/controller/AppState.h"
#include "app/platform/AccessibilityTrust.h"
#include "app/windows/AccessibleRole.h"
#include "app/windows/DateText.h"
#include "app/windows/FocusWheelComboBox.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "kit/storage/AppInfo.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lark {

using SettingsForm::caption;

namespace {

// A switch with a caption under its label.
QWidget* switchWithCaption(QCheckBox* box, const QString& text, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The caller made the box under another parent; it moves into the holder so that switch and
    // caption are laid out as one widget.
    box->setParent(holder);
    layout->addWidget(box);
    QLabel* under = caption(text, holder);
    // Lines the caption up with the switch's label instead of its indicator: an indicator 16
    // pixels wide gives an indent of 22.
    under->setIndent(box->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6);
    layout->addWidget(under);
    return holder;
}

// Shows a value without reporting it as a user's choice. The blocker silences toggled, and
// setChecked() does not emit clicked, the signal the setters are connected to, so a refresh cannot
// write back into the state.
void setChecked(QAbstractButton* button, bool checked) {
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
}

} // namespace

GeneralSettings::GeneralSettings(AppState& state, const AccessibilityTrust& accessibility,
                                 UpdateControl* updates, Actions actions, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , accessibility_(accessibility)
    , updates_(updates)
    , actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    // The update control may be null. The section is then not built, and refreshUpdates() returns
    // before it touches any of the section's widgets.
    if (updates_) layout->addWidget(makeUpdates());
    layout->addWidget(makeDictationKey());
    layout->addWidget(makeCleanup());
    layout->addWidget(makeTone());
    layout->addWidget(makeDictionary());
    layout->addWidget(makePill());
    layout->addWidget(makeApp());
    layout->addWidget(makePermissions());
    layout->addStretch(1);

    // Any of these signals rereads all the settings, which is cheap and needs no slot for each. A
    // new setting needs its signal in this list and a line in refreshSettings(). The list works
    // because the signals share one signature.
    for (auto signal :
         {&AppState::hotkeyChoiceChanged, &AppState::doubleTapEnabledChanged, &AppState::stripFillerChanged,
          &AppState::toneChanged, &AppState::autoLearnEnabledChanged, &AppState::pillPositionChanged,
          &AppState::launchAtLoginChanged, &AppState::showDockIconChanged})
        connect(&state_, signal, this, &GeneralSettings::refreshSettings);
    connect(&state_, &AppState::accessibilityTrustedChanged, this, &GeneralSettings::refreshPermissions);
    if (updates_) connect(updates_, &UpdateControl::changed, this, &GeneralSettings::refreshUpdates);

    // The controls were created without their values, and the signals report only later changes,
    // so each group is filled once here.
    refreshUpdates();
    refreshSettings();
    refreshPermissions();
}

QString GeneralSettings::lastCheckedText(const QDateTime& date) {
    return QStringLiteral("Last checked ") + abbreviatedDateTime(date) + QStringLiteral(".");
}

QString GeneralSettings::updateStatusText(const UpdateControl::Status& status) {
    // A reason for being unavailable wins over every state, since no check result means anything
    // then.
    if (status.unavailable) return *status.unavailable;
    const QString lastChecked =
        status.lastCheck ? lastCheckedText(*status.lastCheck) : QStringLiteral("Not checked yet.");
    switch (status.state) {
    case UpdateControl::State::available:
        // What this updater checks: the feed's signature over the package, before anything is replaced.
        return QStringLiteral("It's checked as signed by Wordlark's developer before anything is replaced.");
    case UpdateControl::State::installing:
    case UpdateControl::State::failed:
        return status.message;
    case UpdateControl::State::checking:
        return QStringLiteral("Checking…");
    case UpdateControl::State::idle:
        // A failed check is told before the date of the last one. With the error "No connection."
        // the line reads "The last check didn't work: No connection. It tries again within the
        // hour."
        if (status.lastError)
            return QStringLiteral("The last check didn't work: ") + *status.lastError +
                   QStringLiteral(" It tries again within the hour.");
        return lastChecked;
    case UpdateControl::State::upToDate:
        return QStringLiteral("You have the latest version. ") + lastChecked;
    }
    // Reached only when the state matches none of the cases above, as each of them returns.
    return lastChecked;
}

QWidget* GeneralSettings::makeUpdates() {
    const auto [box, layout] = SettingsForm::section(QStringLiteral("Updates"), this);
    box->setObjectName(QStringLiteral("updates"));

    availableTitle_ = SettingsForm::plainLabel({}, box);
    QFont headline = availableTitle_->font();
    headline.setBold(true);
    availableTitle_->setFont(headline);
    layout->addWidget(availableTitle_);
    releaseNotes_ = caption({}, box);
    releaseNotes_->setObjectName(QStringLiteral("releaseNotes"));
    layout->addWidget(releaseNotes_);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    install_ = new QPushButton(QStringLiteral("Install and Relaunch"), box);
    // updates_ needs no null check in this section's handlers, because the section is built only
    // when it is set.
    connect(install_, &QPushButton::clicked, this, [this] { updates_->installAvailable(); });
    row->addWidget(install_);
    checkNow_ = new QPushButton(QStringLiteral("Check Now"), box);
    connect(checkNow_, &QPushButton::clicked, this, [this] { updates_->checkNow(); });
    row->addWidget(checkNow_);
    spinner_ = new QProgressBar(box);
    spinner_->setObjectName(QStringLiteral("updateSpinner"));
    // An empty range makes the bar a busy indicator with no percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 8);
    row->addWidget(spinner_);
    row->addStretch(1);
    layout->addLayout(row);

    updateStatus_ = caption({}, box);
    updateStatus_->setObjectName(QStringLiteral("updateStatus"));
    layout->addWidget(updateStatus_);

    automaticChecks_ = new QCheckBox(QStringLiteral("Check for updates daily"), box);
    // Listens to clicked, not toggled, so only the user's own action reaches the update control,
    // not refreshUpdates() setting the box.
    connect(automaticChecks_, &QCheckBox::clicked, this, [this](bool on) { updates_->setAutomatic(on); });
    layout->addWidget(automaticChecks_);
    return box;
}

QWidget* GeneralSettings::makeDictationKey() {
    const auto [box, layout] = SettingsForm::section(QStringLiteral("Dictation key"), this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Key"), box));
    key_ = new FocusWheelComboBox(box);
    key_->setObjectName(QStringLiteral("key"));
    key_->setAccessibleName(QStringLiteral("Key"));
    // Each item carries the choice's raw value as data. Saving and selecting both go by that
    // value, so the shown names and their order can change freely.
    for (HotkeyChoice choice : HotkeyChoices::allCases)
        key_->addItem(displayName(choice), rawValue(choice));
    // activated comes only from a choice by the user, not from setCurrentIndex() in
    // refreshSettings(). Data that does not read back as a choice is ignored.
    connect(key_, &QComboBox::activated, this, [this](int index) {
        if (auto choice = fromRawValue<HotkeyChoice>(key_->itemData(index).toString()))
            state_.setHotkeyChoice(*choice);
    });
    row->addWidget(key_);
    row->addStretch(1);
    layout->addLayout(row);

    doubleTap_ = new QCheckBox(QStringLiteral("Double-tap for hands-free mode"), box);
    connect(doubleTap_, &QCheckBox::clicked, &state_, &AppState::setDoubleTapEnabled);
    layout->addWidget(doubleTap_);
    layout->addWidget(caption(QStringLiteral("Hold the key to dictate, release to insert. Double-tap to "
                                             "dictate hands-free; tap again to finish."),
                              box));
    return box;
}

QWidget* GeneralSettings::makeCleanup() {
    const auto [box, layout] = SettingsForm::section(QStringLiteral("Cleanup"), this);
    stripFiller_ = new QCheckBox(QStringLiteral("Remove filler words (“um”, “uh”, “you know” asides)"), box);
    connect(stripFiller_, &QCheckBox::clicked, &state_, &AppState::setStripFiller);
    layout->addWidget(switchWithCaption(
        stripFiller_, QStringLiteral("Noise tags like “[background noise]” are always removed."), box));
    layout->addWidget(
        caption(QStringLiteral("False-start removal and its AI model live in the Models tab."), box));
    return box;
}

QWidget* GeneralSettings::makeTone() {
    const auto [box, layout] = SettingsForm::section(QStringLiteral("Tone"), this);
    tones_ = new QButtonGroup(box);
    for (Tone tone : allTones) {
        auto* option = new QRadioButton(displayName(tone) + QStringLiteral(" — ") + summary(tone), box);
        // The tone's number is the button's id: idClicked turns it back into a Tone, and
        // refreshSettings() finds the button by it.
        tones_->addButton(option, int(tone));
        layout->addWidget(option);
    }
    connect(tones_, &QButtonGroup::idClicked, this, [this](int id) { state_.setTone(Tone(id)); });
    // Chosen once, when the tab is built; the refresh functions do not update this caption.
    layout->addWidget(caption(state_.syncsAcrossDevices()
                                  ? QStringLiteral("Tone and dictionary sync across your devices.")
                                  : QStringLiteral("Tone and dictionary are kept on this computer."),
                              box));
    return box;
}

QWidget* GeneralSettings::makeDictionary() {
    const auto [box, layout] = SettingsForm::section(QStringLiteral("Dictionary"), this);
    autoLearn_ = new QCheckBox(QStringLiteral("Learn corrections from your edits"), box);
    connect(autoLearn_, &QCheckBox::clicked, &state_, &AppState::setAutoLearnEnabled);
    layout->addWidget(autoLearn_);
    layout->addWidget(caption(
        QStringLiteral(
            "After a dictation is inserted, Wordlark watches that text for about a minute. Fix a word it "
            "got wrong and the correction is added to your dictionary automatically — the pill will "
            "let you know. Deleting an entry means it stays gone."),
        box));
    return box;
}

QWidget* GeneralSettings::makePill() {
    const auto [box, layout] = SettingsForm::section(QStringLiteral("Pill"), this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Position"), box));
    // This gap is added by itself because the row's spacing is set to 0 below, which would put the
    // label right against the first button.
    row->addSpacing(8);
    pillPositions_ = new QButtonGroup(box);
    const std::pair<PillPosition, QString> segments[] = {
        {PillPosition::top, QStringLiteral("Top of screen")},
        {PillPosition::bottom, QStringLiteral("Bottom of screen")}};
    for (const auto& [position, title] : segments) {
        auto* segment = new QPushButton(title, box);
        // Checkable buttons in a QButtonGroup are exclusive by default, so pressing one releases
        // the other and one stays chosen.
        segment->setCheckable(true);
        // One of two exclusive choices, though drawn as a segment.
        setAccessibleRole(*segment, QAccessible::RadioButton);
        // The position's number serves as the id, as with the tones, for both the click handler
        // and refreshSettings().
        pillPositions_->addButton(segment, int(position));
        row->addWidget(segment);
    }
    row->setSpacing(0); // the two buttons read as one segmented control
    row->addStretch(1);
    connect(pillPositions_, &QButtonGroup::idClicked, this,
            [this](int id) { state_.setPillPosition(PillPosition(id)); });
    layout->addLayout(row);
    return box;
}

QWidget* GeneralSettings::makeApp() {
    const auto [box, layout] = SettingsForm::section(QStringLiteral("App"), this);
    launchAtLogin_ = new QCheckBox(QStringLiteral("Launch at login"), box);
    connect(launchAtLogin_, &QCheckBox::clicked, &state_, &AppState::setLaunchAtLogin);
    layout->addWidget(launchAtLogin_);
    showInTaskbar_ = new QCheckBox(QStringLiteral("Show icon in taskbar"), box);
    // The taskbar switch drives the state's dock icon setting; both names mean the same value
    // here.
    connect(showInTaskbar_, &QCheckBox::clicked, &state_, &AppState::setShowDockIcon);
    layout->addWidget(showInTaskbar_);
    layout->addWidget(
        caption(QStringLiteral("The tray icon and pill are always available either way."), box));

    QLabel* version = SettingsForm::plainLabel(AppInfo::summary(), box);
    version->setObjectName(QStringLiteral("versionLine"));
    // Lets the user select and copy the version line with mouse or keyboard.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    SettingsForm::setSecondary(version);
    layout->addWidget(version);

    auto* row = new QHBoxLayout;
    auto* guide = new QPushButton(QStringLiteral("User Guide…"), box);
    connect(guide, &QPushButton::clicked, this, [this] {
        // An action may be left unset; the button then does nothing.
        if (actions_.showUserGuide) actions_.showUserGuide();
    });
    row->addWidget(guide);
    auto* about = new QPushButton(QStringLiteral("About Wordlark"), box);
    connect(about, &QPushButton::clicked, this, [this] {
        if (actions_.showAbout) actions_.showAbout();
    });
    row->addWidget(about);
    row->addStretch(1);
    layout->addLayout(row);
    return box;
}

QWidget* GeneralSettings::makePermissions() {
    const auto [box, layout] = SettingsForm::section(QStringLiteral("Permissions"), this);
    auto* row = new QHBoxLayout;
    // Icon, text and help stay blank here and are filled by refreshPermissions().
    permissionIcon_ = new QLabel(box);
    row->addWidget(permissionIcon_);
    permissionText_ = SettingsForm::plainLabel({}, box);
    permissionText_->setObjectName(QStringLiteral("permission"));
    permissionText_->setWordWrap(true);
    SettingsForm::setCaptionFont(permissionText_);
    row->addWidget(permissionText_, 1);
    layout->addLayout(row);
    // What the desktop still needs, in the words of the trust check; empty once access is granted.
    permissionHelp_ = caption({}, box);
    permissionHelp_->setObjectName(QStringLiteral("permissionHelp"));
    layout->addWidget(permissionHelp_);
    return box;
}

void GeneralSettings::refreshUpdates() {
    if (!updates_) return;
    const UpdateControl::Status status = updates_->status();
    // Both conditions are needed: the state alone does not prove that status.available holds a
    // value, and the version and notes below are read from it.
    const bool available = status.state == UpdateControl::State::available && status.available;
    availableTitle_->setVisible(available);
    if (available)
        availableTitle_->setText(QStringLiteral("Wordlark ") + status.available->version +
                                 QStringLiteral(" is available"));
    // Notes are optional. Missing and empty ones are treated alike: the label is hidden and its
    // old text cleared.
    const bool notes = available && status.available->notes && !status.available->notes->isEmpty();
    releaseNotes_->setVisible(notes);
    releaseNotes_->setText(notes ? *status.available->notes : QString());
    install_->setVisible(available);
    // While a check or an installation runs, the spinner shows and "Check Now" is disabled, so a
    // second check cannot be started from here. "Install and Relaunch" is hidden then too, since
    // the state is no longer available.
    const bool busy =
        status.state == UpdateControl::State::checking || status.state == UpdateControl::State::installing;
    checkNow_->setEnabled(!busy);
    // A copy that never checks offers no check: the status line says why instead.
    checkNow_->setVisible(!status.unavailable);
    automaticChecks_->setVisible(!status.unavailable);
    spinner_->setVisible(busy);
    updateStatus_->setText(updateStatusText(status));
    // The tone is set on every refresh, so a warning left by a failure goes back to the secondary
    // look once the state changes.
    SettingsForm::setTone(updateStatus_, status.state == UpdateControl::State::failed
                                             ? SettingsForm::Tone::warning
                                             : SettingsForm::Tone::secondary);
    setChecked(automaticChecks_, updates_->automatic());
}

void GeneralSettings::refreshSettings() {
    {
        const QSignalBlocker blocker(key_);
        // findData() gives -1 for a value not in the list, and the box then shows no choice
        // instead of a wrong one.
        key_->setCurrentIndex(key_->findData(rawValue(state_.hotkeyChoice())));
    }
    setChecked(doubleTap_, state_.doubleTapEnabled());
    setChecked(stripFiller_, state_.stripFiller());
    // Only the chosen button is set; the exclusive group unchecks the previous one. A value
    // without a button gives null and leaves the selection as it was.
    if (QAbstractButton* tone = tones_->button(int(state_.tone()))) setChecked(tone, true);
    setChecked(autoLearn_, state_.autoLearnEnabled());
    if (QAbstractButton* segment = pillPositions_->button(int(state_.pillPosition())))
        setChecked(segment, true);
    setChecked(launchAtLogin_, state_.launchAtLogin());
    setChecked(showInTaskbar_, state_.showDockIcon());
}

void GeneralSettings::refreshPermissions() {
    const bool trusted = state_.accessibilityTrusted();
    const QIcon icon = symbolIcon(trusted ? QStringLiteral("checkmark.circle.fill")
                                          : QStringLiteral("exclamationmark.triangle.fill"));
    permissionIcon_->setPixmap(icon.pixmap(14, 14));
    // Without an icon for the symbol the label is hidden, so the text moves to the start of the
    // row.
    permissionIcon_->setVisible(!icon.isNull());
    permissionText_->setText(
        trusted ? QStringLiteral("Accessibility access granted")
                : QStringLiteral("Accessibility access needed for the dictation key and text insertion"));
    // The yes or no comes from the state, but the reason comes from the trust check itself, and is
    // asked for only while access is missing.
    const QString help = trusted ? QString() : accessibility_.missingReason();
    permissionHelp_->setText(help);
    permissionHelp_->setVisible(!help.isEmpty());
}

void GeneralSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return; // the window came back from the taskbar, not the tab
    // These calls come before refreshPermissions() so that it reads the state as they leave it. A
    // change they cause also arrives through the connected signals; setting the same values twice
    // does no harm.
    state_.refreshAccessibility(false);
    state_.refreshLaunchAtLogin();
    state_.raiseKeychainGeneration();
    refreshPermissions(); // the reason may have changed with an unchanged answer
}

} // namespace lark
