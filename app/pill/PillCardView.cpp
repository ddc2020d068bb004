/*
 * Builds the card of controls and ties it to the application state in both directions. Clicks go
 * out to the state, the dictation actions, the clipboard or the window openers, while the state's
 * tone and history signals come back to refresh the tone picker and the copy button. The card
 * keeps no copy of the tone or the history, but reads the state afresh at each refresh. To close,
 * it clears the state's expanded flag and leaves the hiding to PillController, which also sets its
 * size and place.
 */
#include "app/pill/PillCardView.h"

#include "app/controller/AppState.h"
#include "app/pill/PillStyle.h"
#include "app/pill/PillSymbols.h"
#include "app/platform/WindowOpeners.h"
#include "app/windows/AccessibleRole.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

namespace {

constexpr int cornerRadius = 14;
constexpr int iconSize = 11;

// Light controls on the black card.
const char* const cardStyle = R"(
QLabel { color: white; }
QPushButton {
    color: white; background: rgba(255, 255, 255, 36); border: none; border-radius: 5px;
    padding: 2px 8px; min-height: 15px;
}
QPushButton:hover { background: rgba(255, 255, 255, 56); }
QPushButton:pressed { background: rgba(255, 255, 255, 76); }
QPushButton:disabled { color: rgba(255, 255, 255, 90); background: rgba(255, 255, 255, 18); }
QPushButton[segment] { border-radius: 0; padding: 2px 4px; }
QPushButton[segment="first"] { border-top-left-radius: 5px; border-bottom-left-radius: 5px; }
QPushButton[segment="last"] { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }
QPushButton[segment]:checked { background: rgba(255, 255, 255, 96); }
QToolButton { border: none; background: transparent; padding: 0; }
)";

// The icon is drawn at the size it is shown at, so it is not scaled. The expanding width lets each
// button fill the card's row.
QPushButton* makeButton(const QString& text, PillSymbol symbol, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setIcon(symbolIcon(symbol, iconSize, PillStyle::foreground));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

PillCardView::PillCardView(AppState& state, PillActions actions, WindowOpeners& windows, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , actions_(std::move(actions))
    , windows_(windows) {
    PillStyle::makeFloatingPanel(*this);
    setAccessibleRole(*this, QAccessible::Window);
    setWindowTitle(QStringLiteral("Wordlark"));
    setFont(PillStyle::captionFont());
    setStyleSheet(QString::fromLatin1(cardStyle));

    auto* column = new QVBoxLayout(this);
    // PillGeometry fixes the card at 260 by 150, so these margins leave 236 by 126 for the rows. A
    // further row or a larger spacing has to fit in that height.
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Wordlark"), this);
    title->setTextFormat(Qt::PlainText);
    QFont bold = PillStyle::captionFont();
    bold.setBold(true);
    title->setFont(bold);
    close_ = new QToolButton(this);
    close_->setIcon(symbolIcon(PillSymbol::closeCircle, 13, PillStyle::dimmed));
    close_->setIconSize(QSize(13, 13));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setAccessibleName(QStringLiteral("Close"));
    header->addWidget(title);
    header->addStretch();
    header->addWidget(close_);
    column->addLayout(header);

    dictate_ = makeButton(QStringLiteral("Dictate (hands-free)"), PillSymbol::microphone, this);
    column->addWidget(dictate_);
    copy_ = makeButton(QStringLiteral("Copy last dictation"), PillSymbol::copy, this);
    column->addWidget(copy_);

    // A segmented picker of the tones; its label "Tone" is only for assistive technology.
    auto* picker = new QWidget(this);
    picker->setAccessibleName(QStringLiteral("Tone"));
    setAccessibleRole(*picker, QAccessible::Grouping);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(1);
    tones_ = new QButtonGroup(this);
    tones_->setExclusive(true);
    for (size_t i = 0; i < allTones.size(); ++i) {
        auto* segment = new QPushButton(displayName(allTones[i]), picker);
        segment->setCheckable(true);
        setAccessibleRole(*segment, QAccessible::RadioButton);
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The style sheet picks the rounded corners by this property: with three tones the
        // segments get "first", "middle" and "last", and "middle" matches just the square-cornered
        // rule. A single tone would count as "first".
        segment->setProperty("segment", i == 0 ? "first" : i + 1 == allTones.size() ? "last" : "middle");
        // The button's id is its index in allTones; the click handler and toneButton both rely on
        // that.
        tones_->addButton(segment, int(i));
        segments->addWidget(segment);
    }
    column->addWidget(picker);

    settings_ = makeButton(QStringLiteral("Settings…"), PillSymbol::gearOutline, this);
    column->addWidget(settings_);
    column->addStretch();

    connect(close_, &QToolButton::clicked, this, [this] { state_.setPillExpanded(false); });
    connect(dictate_, &QPushButton::clicked, this, [this] {
        // A dictation hides the card by itself, since cardWanted asks for the idle state, but an
        // expanded flag left set would want the card back at the next idle.
        state_.setPillExpanded(false);
        if (actions_.startHandsFree) actions_.startHandsFree();
    });
    connect(copy_, &QPushButton::clicked, this, &PillCardView::copyLastDictation);
    // Only the user's click sets the tone; showing the state's tone writes nothing.
    connect(tones_, &QButtonGroup::idClicked, this, [this](int id) { state_.setTone(allTones[size_t(id)]); });
    connect(settings_, &QPushButton::clicked, this, &PillCardView::openSettings);

    connect(&state, &AppState::toneChanged, this, &PillCardView::showTone);
    connect(&state.history(), &HistoryStore::entriesChanged, this, &PillCardView::showHistory);
    // The signals report later changes alone, so the first tone and history are read here.
    showTone();
    showHistory();
}

QPainterPath PillCardView::outline(QSize size) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius, cornerRadius);
    return path;
}

// A tone that is not in allTones falls back to the first segment, so the reference is valid as
// long as allTones has an entry.
QAbstractButton& PillCardView::toneButton(Tone tone) {
    for (size_t i = 0; i < allTones.size(); ++i)
        if (allTones[i] == tone) return *tones_->button(int(i));
    return *tones_->button(0);
}

// Checks for an empty history itself, because it is public and can be called while the button is
// disabled. The expanded flag stays set: the card gives way while the status line shows and can
// return after it.
void PillCardView::copyLastDictation() {
    const std::optional<HistoryEntry> newest = state_.history().latest();
    if (!newest) return;
    // Replaces whatever the clipboard held with the text alone.
    QGuiApplication::clipboard()->setText(newest->text, QClipboard::Clipboard);
    state_.showStatus(QStringLiteral("Copied"));
}

void PillCardView::openSettings() {
    state_.setPillExpanded(false);
    // The callback captures this reference and not the card, so it does not depend on the card
    // still existing when the answer comes. The window openers must outlive the request.
    WindowOpeners& windows = windows_;
    state_.speechModelHasKey([&windows](KeyPresence presence) {
        if (presence == KeyPresence::found)
            windows.showSettings();
        else
            windows.showOnboarding();
    });
}

void PillCardView::showTone() {
    // Checking one segment is enough, as the exclusive group unchecks the previous one. setChecked
    // does not emit idClicked, so the tone is not sent back to the state.
    toneButton(state_.tone()).setChecked(true);
}

void PillCardView::showHistory() {
    copy_->setEnabled(state_.history().latest().has_value());
}

void PillCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // PillController::shape masks the window with this same outline, so the painted edge and the
    // mask agree.
    PillStyle::paintBackground(painter, outline(size()));
}

} // namespace lark
