/*
 * Builds a microphone card and an accessibility card and keeps them current by polling. refresh()
 * runs at the end of the constructor, on each tick of the timer and after a button has tried to
 * open settings; it reads both permissions and pushes the result into the cards. The button
 * handlers leave their outcome in the two note strings, and refresh() decides whether those are
 * shown.
 */
#include "app/windows/PermissionsStep.h"

#include "app/controller/AppState.h"
#include "app/windows/AccessibleRole.h"
#include "app/windows/Symbols.h"
#include "app/windows/WindowStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lark {

using namespace WindowStyle;

namespace {

// Used for every status but denied, granted included, so the wording has to fit both before and
// after access is given.
const QString microphoneShort = QString::fromUtf8(
    "To hear you while the dictation key is held. Linux lets apps use the microphone without asking; "
    "choose which one Wordlark hears in the desktop's sound settings.");
const QString microphoneDenied = QString::fromUtf8(
    "This computer has microphone access switched off for this app, and only you can switch it back on "
    "\u2014 apps aren't allowed to. Click the button: the desktop's sound settings open. Turn on "
    "the microphone for \u201CWordlark\u201D. This step turns green the moment you do.");
const QString accessibilityText = QString::fromUtf8(
    "To watch for the dictation key and type the result into other apps. The button turns on the "
    "desktop's accessibility support and opens its accessibility settings \u2014 assistive "
    "technologies must be on for \u201CWordlark\u201D to reach text fields.");
// Once granted the card shows no button, so its text names none.
const QString accessibilityGrantedText = QString::fromUtf8(
    "To watch for the dictation key and type the result into other apps. The desktop's accessibility "
    "support is on, so \u201CWordlark\u201D reaches text fields.");
// The two fallback notes appear when the matching settings page could not be opened, so the user
// still learns where to go.
const QString noSoundSettings = QString::fromUtf8(
    "No settings tool was found: open your desktop's sound settings yourself and choose the "
    "microphone there.");
const QString noAccessibilitySettings = QString::fromUtf8(
    "No settings tool was found: turn on assistive technologies in your desktop's accessibility "
    "settings yourself.");

const QString grantTitle = QString::fromUtf8("Grant\u2026");
const QString soundSettingsTitle = QString::fromUtf8("Open Sound Settings\u2026");
const QString accessibilitySettingsTitle = QString::fromUtf8("Open Accessibility Settings\u2026");

} // namespace

// Builds the parts that stay the same. The icon, the description and the button's title are empty
// until the first setState(), which PermissionsStep reaches through refresh() in its own
// constructor.
PermissionCard::PermissionCard(const QString& title, const QIcon& icon, QWidget* parent)
    : QFrame(parent)
    , icon_(icon) {
    // Its texts are coloured for the card's tint, not for the window around it.
    setSurface(*this, fill());
    // A group of its texts and button; Qt would call a frame a window.
    setAccessibleRole(*this, QAccessible::Grouping);
    setAccessibleName(title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    iconLabel_ = new QLabel(this);
    iconLabel_->setFixedWidth(30);
    iconLabel_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(iconLabel_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = plainLabel(title, this, false);
    setLook(*heading, textFont(bodySize, true));
    texts->addWidget(heading);
    description_ = plainLabel(QString(), this);
    setLook(*description_, textFont(captionSize), secondary(*this));
    texts->addWidget(description_);
    note_ = plainLabel(QString(), this);
    // Coloured against the card's own surface, so this has to come after the setSurface() call
    // above.
    setLook(*note_, textFont(captionSize), warning(surface(*this)));
    note_->hide();
    texts->addWidget(note_);
    // The stretch of 1 gives the texts all spare width and keeps "Granted" or the button at the
    // card's far edge.
    layout->addLayout(texts, 1);

    grantedLabel_ = plainLabel(QStringLiteral("Granted"), this, false);
    setLook(*grantedLabel_, textFont(captionSize), success(surface(*this)));
    layout->addWidget(grantedLabel_, 0, Qt::AlignTop);
    button_ = new QPushButton(this);
    layout->addWidget(button_, 0, Qt::AlignTop);
}

// Exactly one of "Granted" and the button is visible afterwards. The button's title is set even
// while it is hidden, so callers pass one in both cases.
void PermissionCard::setState(bool granted, const QString& description, const QString& buttonTitle) {
    granted_ = granted;
    const QIcon icon = granted ? symbolIcon(QStringLiteral("checkmark.circle.fill")) : icon_;
    iconLabel_->setPixmap(icon.pixmap(24, 24));
    description_->setText(description);
    grantedLabel_->setVisible(granted);
    button_->setVisible(!granted);
    button_->setText(buttonTitle);
}

void PermissionCard::setNote(const QString& note) {
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

// The tint goes down first, so that whatever the frame draws lies on top of it. Child labels and
// the button are painted after this and are not covered.
void PermissionCard::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, fill());
    QFrame::paintEvent(event);
}

// Also handed to setSurface() in the constructor: a change here alters both what is painted and
// what the text colours are matched to.
QColor PermissionCard::fill() const {
    QColor tint = palette().color(QPalette::Mid);
    // The product is 0.2, so a fifth of the tint covers the window behind it. It replaces any
    // alpha the palette colour had.
    tint.setAlphaF(0.4f * 0.5f);
    return tint;
}

PermissionsStep::PermissionsStep(OnboardingServices& services, QWidget* parent)
    : QWidget(parent)
    , services_(services) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* title = plainLabel(QStringLiteral("Two permissions make it work"), this);
    setLook(*title, textFont(title3Size, true));
    layout->addWidget(title);
    layout->addSpacing(6);

    microphone_ = new PermissionCard(QStringLiteral("Microphone"), symbolIcon(QStringLiteral("mic")), this);
    connect(microphone_->button(), &QPushButton::clicked, this, &PermissionsStep::grantMicrophone);
    layout->addWidget(microphone_);

    accessibility_ = new PermissionCard(QStringLiteral("Accessibility"),
                                        symbolIcon(QStringLiteral("accessibility")), this);
    connect(accessibility_->button(), &QPushButton::clicked, this,
            &PermissionsStep::openAccessibilitySettings);
    layout->addWidget(accessibility_);

    auto* privacy =
        plainLabel(QStringLiteral("Audio is sent only to the transcription provider you pick in the "
                                  "next step, only while you dictate. Nothing runs in the background."),
                   this);
    setLook(*privacy, textFont(captionSize), secondary(*this));
    layout->addWidget(privacy);
    layout->addStretch(1);

    // Fills the cards at once; without it they would stay blank until the first tick, a second
    // later.
    refresh();
    // Runs only while the step exists: the window builds it anew each time it comes on screen.
    ticker_.setInterval(tickMilliseconds);
    connect(&ticker_, &QTimer::timeout, this, &PermissionsStep::refresh);
    ticker_.start();
}

void PermissionsStep::refresh() {
    // Read once, so both flags come from the same answer. A status of notDetermined sets neither,
    // and the card then shows the short text with the "Grant…" button.
    const MicrophoneAccess::Status status = services_.microphone.status();
    micGranted_ = status == MicrophoneAccess::Status::authorized;
    micDenied_ = status == MicrophoneAccess::Status::denied;
    axGranted_ = services_.accessibility.isTrusted();

    microphone_->setState(micGranted_, micDenied_ ? microphoneDenied : microphoneShort,
                          micDenied_ ? soundSettingsTitle : grantTitle);
    // Access hides the note but does not erase it: if access is withdrawn while the step lives,
    // the note comes back.
    microphone_->setNote(micGranted_ ? QString() : microphoneNote_);

    accessibility_->setState(axGranted_, axGranted_ ? accessibilityGrantedText : accessibilityText,
                             accessibilitySettingsTitle);
    // What is still missing, or why it cannot work here (a Wayland session), then what to do when no
    // settings tool could be opened.
    QStringList note;
    if (!axGranted_) {
        // The reason goes first, so with both present the line reads as the cause, a space, then
        // what to do by hand.
        if (const QString reason = services_.accessibility.missingReason(); !reason.isEmpty()) note << reason;
        if (!accessibilityNote_.isEmpty()) note << accessibilityNote_;
    }
    // With nothing collected this joins to an empty string, on which setNote() hides the line.
    accessibility_->setNote(note.join(QLatin1Char(' ')));
}

// Only an undecided status leads to a request. In any other case, denied for example, the sound
// settings are opened instead.
void PermissionsStep::grantMicrophone() {
    if (services_.microphone.status() == MicrophoneAccess::Status::notDetermined) {
        // The answer shows with the next tick.
        services_.microphone.requestAccess();
        return;
    }
    // Written on each such click, so a later attempt that succeeds also clears the note of one
    // that failed.
    microphoneNote_ =
        services_.desktopSettings.open(DesktopSettingsPage::sound) ? QString() : noSoundSettings;
    // Shows the new note now instead of up to a second later.
    refresh();
}

void PermissionsStep::openAccessibilitySettings() {
    // Done on a click only. The timer's refresh() just reads isTrusted(), so polling does not
    // repeat this step.
    services_.state.refreshAccessibility(true);
    accessibilityNote_ = services_.desktopSettings.open(DesktopSettingsPage::accessibility)
                             ? QString()
                             : noAccessibilitySettings;
    refresh();
}

} // namespace lark
