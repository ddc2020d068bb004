/*
 * Shows the dictation state as a capsule and turns pointer input into actions. What to show is
 * worked out afresh from the application state whenever it is needed, so painting, layout,
 * accessibility texts and clicks follow one rule. State signals lead to a new arrangement and a
 * repaint; the arrangement also runs on resize, since the rows are centred in the current width.
 * The waveform is a child widget that paints itself, while the rest is drawn here.
 */
#include "app/pill/PillView.h"

#include "app/controller/AppState.h"
#include "app/pill/PillStyle.h"
#include "app/pill/PillSymbols.h"
#include "app/pill/WaveformView.h"
#include "app/windows/AccessibleRole.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace lark {

namespace {
constexpr int spinnerSize = 14;
constexpr int spinnerTicks = 12;
constexpr int spinnerInterval = 80; // milliseconds per tick
const QString transcribingText = QStringLiteral("Transcribing…");
} // namespace

PillView::PillView(AppState& state, PillActions actions, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , actions_(std::move(actions))
    , waveform_(new WaveformView(state.recorder(), this)) {
    // Has to come before the window is first shown, hence its place at the start of the
    // constructor.
    PillStyle::makeFloatingPanel(*this);
    setAccessibleRole(*this, QAccessible::Window);
    setWindowTitle(QStringLiteral("Wordlark"));
    setFont(PillStyle::captionFont());
    resize(PillGeometry::pillSize(PillContent::idle));
    connect(&state, &AppState::dictationChanged, this, &PillView::stateChanged);
    connect(&state, &AppState::statusMessageChanged, this, &PillView::stateChanged);
    connect(&state, &AppState::pillHoveredChanged, this, &PillView::stateChanged);
    // Only the spinner's own square is repainted at each tick.
    connect(&spinnerTimer_, &QTimer::timeout, this, [this] {
        spinnerPhase_ = (spinnerPhase_ + 1) % spinnerTicks;
        update(transcribingRow().spinner.toAlignedRect());
    });
    // Twelve ticks of 80 ms make one full turn in 960 ms.
    spinnerTimer_.setInterval(spinnerInterval);
    // No signal has arrived yet, so the first texts, waveform visibility and timer state are set
    // by hand.
    arrange();
}

PillView::~PillView() = default;

PillContent PillView::content() const {
    return PillGeometry::content(state_.dictation(), state_.statusMessage().has_value(),
                                 state_.pillHovered());
}

QPainterPath PillView::outline(QSize size) {
    QPainterPath path;
    // Half the height as radius makes both ends semicircles: 30 high gives a radius of 15.
    const double radius = size.height() / 2.0;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return path;
}

QRect PillView::gearStrip(QSize size) {
    return {size.width() - gearStripWidth, 0, gearStripWidth, size.height()};
}

void PillView::stateChanged() {
    arrange();
    update();
}

void PillView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Brings the child widget, the spinner timer and the accessibility texts in line with the current
// content. It can be repeated at any time with the same outcome, which lets the constructor, state
// changes and resizes share it.
void PillView::arrange() {
    const PillContent now = content();
    describe(now);
    waveform_->setVisible(now == PillContent::recording);
    // The row shifts with the width and with hands-free mode, so the child is placed again on each
    // pass. Painting uses the same row, which keeps dot, waveform and stop symbol aligned.
    if (now == PillContent::recording) waveform_->move(recordingRow().waveform.topLeft());
    if (now == PillContent::transcribing) {
        // Starting an active timer would begin its interval again, so frequent state changes could
        // hold the spinner still.
        if (!spinnerTimer_.isActive()) spinnerTimer_.start();
    } else {
        spinnerTimer_.stop();
    }
}

void PillView::describe(PillContent now) {
    // What a screen reader says of the pill: its state as its name, what a click does as its description.
    QString name = QStringLiteral("Wordlark: ready");
    QString action = QStringLiteral("Click to dictate hands-free");
    switch (now) {
    case PillContent::status:
        name = state_.statusMessage().value_or(QString());
        action.clear();
        break;
    case PillContent::transcribing:
        name = transcribingText;
        action.clear();
        break;
    case PillContent::recording:
        name = state_.dictation().handsFree ? QStringLiteral("Recording hands-free")
                                            : QStringLiteral("Recording");
        action = QStringLiteral("Click to finish the dictation");
        break;
    case PillContent::idle:
    case PillContent::idleHovered:
        break;
    }
    // Written only when different, so that repeated arranging, as during a resize, does not
    // announce the same text again.
    if (accessibleName() != name) setAccessibleName(name);
    if (accessibleDescription() != action) setAccessibleDescription(action);
}

PillView::RecordingRow PillView::recordingRow() const {
    // Red dot, waveform and, hands-free, the stop symbol, 8 apart and centred.
    constexpr int dot = 8, gap = 8, stop = 10;
    const bool handsFree = state_.dictation().handsFree;
    // The waveform is 118 wide, so a row takes 134, or 152 hands-free. In a pill 200 wide it
    // starts at 33 or 24; the left edge never goes below 12, even if the row then overruns the
    // right end.
    const int rowWidth = dot + gap + WaveformView::frameWidth + (handsFree ? gap + stop : 0);
    const int left = std::max(12, (width() - rowWidth) / 2);
    const double middle = height() / 2.0;
    RecordingRow row;
    row.dot = QRectF(left, middle - dot / 2.0, dot, dot);
    row.waveform = QRect(left + dot + gap, (height() - WaveformView::frameHeight) / 2,
                         WaveformView::frameWidth, WaveformView::frameHeight);
    // QRect::right() is the last column inside the rectangle, so 1 is added to reach its edge.
    // With left at 24 the waveform ends at column 157 and the symbol starts at 166.
    if (handsFree) row.stop = QRectF(row.waveform.right() + 1 + gap, middle - stop / 2.0, stop, stop);
    return row;
}

PillView::TranscribingRow PillView::transcribingRow() const {
    // Spinner and text, 6 apart and centred, at least 10 from the ends.
    constexpr int gap = 6, inset = 10;
    const QFontMetrics metrics(font());
    // The text gets its natural width or what the insets, spinner and gap leave, never less than
    // 0. In a pill 100 wide, a text of 80 is held to 60 and the row starts at 10; painting then
    // shortens the text to fit.
    const int textWidth = std::min(metrics.horizontalAdvance(transcribingText),
                                   std::max(0, width() - 2 * inset - spinnerSize - gap));
    const int left = std::max(inset, (width() - spinnerSize - gap - textWidth) / 2);
    TranscribingRow row;
    row.spinner = QRectF(left, (height() - spinnerSize) / 2.0, spinnerSize, spinnerSize);
    row.text = QRect(left + spinnerSize + gap, 0, textWidth, height());
    return row;
}

void PillView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    PillStyle::paintBackground(painter, outline(size()));
    // Painted from the state as it is now, so a late paint event still shows the current content.
    switch (content()) {
    case PillContent::status:
        paintStatus(painter);
        break;
    case PillContent::idle:
        paintIdle(painter);
        break;
    case PillContent::idleHovered:
        paintIdleHovered(painter);
        break;
    case PillContent::transcribing:
        paintTranscribing(painter);
        break;
    case PillContent::recording:
        paintRecording(painter);
        break;
    }
}

void PillView::paintIdle(QPainter& painter) {
    QColor line = PillStyle::foreground;
    line.setAlphaF(0.85f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(line);
    painter.drawRoundedRect(QRectF((width() - 18) / 2.0, (height() - 2) / 2.0, 18, 2), 1, 1);
}

void PillView::paintIdleHovered(QPainter& painter) {
    // Microphone and waveform, 5 apart, centred in the free width; the gear at the right end.
    constexpr int symbol = 10, gap = 5;
    const QRect gear = gearStrip(size());
    // The space left of the gear strip is shared equally: in a pill 90 wide the strip starts at
    // 65, the pair covers 20 to 45, and 20 remains on each side.
    const double left = (gear.left() - 2 * symbol - gap) / 2.0;
    const double top = (height() - symbol) / 2.0;
    paintSymbol(painter, PillSymbol::microphone, QRectF(left, top, symbol, symbol), PillStyle::foreground);
    paintSymbol(painter, PillSymbol::waveform, QRectF(left + symbol + gap, top, symbol, symbol),
                PillStyle::foreground);
    QColor gearColor = PillStyle::foreground;
    gearColor.setAlphaF(0.75f);
    paintSymbol(painter, PillSymbol::gear, QRectF(gear.left() + 8, (height() - 9) / 2.0, 9, 9), gearColor);
}

void PillView::paintTranscribing(QPainter& painter) {
    const TranscribingRow row = transcribingRow();
    // An indeterminate spinner: twelve ticks, the brightest one moving round.
    const QPointF centre = row.spinner.center();
    for (int i = 0; i < spinnerTicks; ++i) {
        // How many steps ago tick i was the brightest. Adding spinnerTicks keeps the remainder
        // from going negative: phase 2 and tick 5 give 9.
        const int age = (spinnerPhase_ - i + spinnerTicks) % spinnerTicks;
        QColor tick = PillStyle::foreground;
        // Fades from 1.0 at age 0 to 0.25 at age 11, so the oldest tick stays faintly visible.
        tick.setAlphaF(float(1.0 - 0.75 * age / (spinnerTicks - 1)));
        painter.save();
        painter.translate(centre);
        painter.rotate(360.0 * i / spinnerTicks);
        painter.setPen(QPen(tick, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Runs from 6 to 3.5 units from the centre. With the round cap's 0.8 it ends at 6.8,
        // inside the 7-unit half square that each timer tick repaints.
        painter.drawLine(QPointF(0, -spinnerSize / 2.0 + 1), QPointF(0, -spinnerSize / 4.0));
        painter.restore();
    }
    painter.setPen(PillStyle::foreground);
    painter.drawText(row.text, Qt::AlignLeft | Qt::AlignVCenter,
                     PillStyle::elidedLine(transcribingText, QFontMetrics(font()), row.text.width()));
}

void PillView::paintRecording(QPainter& painter) {
    const RecordingRow row = recordingRow();
    painter.setPen(Qt::NoPen);
    painter.setBrush(PillStyle::recordingRed);
    painter.drawEllipse(row.dot);
    // The symbol's rectangle is set only in hands-free mode; the waveform between it and the dot
    // is the child's to paint.
    if (row.stop) paintSymbol(painter, PillSymbol::stop, *row.stop, PillStyle::foreground);
}

void PillView::paintStatus(QPainter& painter) {
    // The line may carry a provider's reply: drawn as plain text, on one line, cut between characters.
    constexpr int inset = 12;
    const QRect area = rect().adjusted(inset, 0, -inset, 0);
    painter.setPen(PillStyle::foreground);
    painter.drawText(area, Qt::AlignCenter,
                     PillStyle::elidedLine(state_.statusMessage().value_or(QString()), QFontMetrics(font()),
                                           area.width()));
}

void PillView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Hovering is kept in the application state rather than here, and content() reads it back from
    // there.
    state_.setPillHovered(true);
}

void PillView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    state_.setPillHovered(false);
}

void PillView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    event->accept();
}

void PillView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A click needs a left press that began on this widget; releases of other buttons leave a
    // pending press untouched.
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    const QPoint position = event->position().toPoint();
    // Letting go outside the pill cancels the click, with the press already cleared.
    if (rect().contains(position)) click(position);
}

// The content at release decides the action, even if it changed since the press.
void PillView::click(QPoint position) {
    switch (content()) {
    case PillContent::status:
    case PillContent::transcribing:
        return;
    case PillContent::idleHovered:
        if (gearStrip(size()).contains(position)) {
            state_.setPillExpanded(!state_.pillExpanded());
            return;
        }
        // Beyond the gear strip, a hovered pill acts like an idle one.
        [[fallthrough]];
    case PillContent::idle:
        // An empty std::function throws when called, so an action left unset makes the click do
        // nothing.
        if (actions_.startHandsFree) actions_.startHandsFree();
        return;
    case PillContent::recording:
        if (actions_.finishTake) actions_.finishTake();
        return;
    }
}

} // namespace lark
