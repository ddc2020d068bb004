/*
 * Turns the application state, the screens and the pointer into window geometry for the pill and
 * its card. Each change runs update, which collects a scene, lets PillGeometry compute the layout,
 * applies it to the windows and then reshapes them. Stacking is separate: raise lifts the visible
 * windows again without moving them.
 */
#include "app/pill/PillController.h"

#include "app/controller/AppState.h"
#include "app/pill/PillCardView.h"
#include "app/pill/PillStyle.h"
#include "app/pill/PillView.h"
#include "app/platform/DesktopStacking.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace lark {

// The pill is built from actions_, since the parameter has been moved from by then. This needs
// actions_ to stay declared before pill_.
PillController::PillController(AppState& state, PillActions actions, WindowOpeners& windows,
                               DesktopStacking& desktop, QObject* parent)
    : QObject(parent)
    , state_(state)
    , actions_(std::move(actions))
    , windows_(windows)
    , desktop_(desktop)
    , pill_(std::make_unique<PillView>(state, actions_)) {
    connect(&state, &AppState::pillExpandedChanged, this, &PillController::update);

    // Screens already present emit no screenAdded, so they are followed here.
    for (QScreen* screen : QGuiApplication::screens())
        followScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        followScreen(screen);
        update();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &PillController::update);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &PillController::update);

    // A window the desktop raised may now cover the pill; another desktop shows the same pill.
    connect(&desktop, &DesktopStacking::activeWindowChanged, this, &PillController::raise);
    connect(&desktop, &DesktopStacking::currentDesktopChanged, this, [this] {
        update();
        raise();
    });
    connect(&desktop, &DesktopStacking::compositingChanged, this, &PillController::shape);
}

// Defined here because unique_ptr needs the complete PillView and PillCardView to delete them.
PillController::~PillController() = default;

void PillController::followScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &PillController::update);
    connect(screen, &QScreen::availableGeometryChanged, this, &PillController::update);
}

PillGeometry::Scene PillController::scene() const {
    PillGeometry::Scene scene;
    scene.dictation = state_.dictation();
    scene.statusShown = state_.statusMessage().has_value();
    scene.hovered = state_.pillHovered();
    scene.expanded = state_.pillExpanded();
    scene.position = state_.pillPosition();
    // One list serves both the rectangles and the primary index, so they match. Without a primary
    // screen the index is -1, which screenForPointer handles.
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        scene.screens.append({screen->geometry(), screen->availableGeometry()});
    scene.primaryScreen = int(screens.indexOf(QGuiApplication::primaryScreen()));
    scene.pointer = QCursor::pos();
    return scene;
}

void PillController::update() {
    const PillGeometry::Layout layout = PillGeometry::layout(scene());
    if (layout.pill) pill_->setGeometry(*layout.pill);

    if (!layout.cardWanted) {
        if (card_) card_->hide();
    } else if (layout.card) {
        // Made without a parent, so the card is a window of its own and card_ is its sole owner.
        if (!card_) card_ = std::make_unique<PillCardView>(state_, actions_, windows_);
        card_->setGeometry(*layout.card);
        card_->show();
        card_->raise();
    }
    // Comes last because the outlines are computed from the windows' new sizes.
    shape();
}

void PillController::show() {
    pill_->show();
    pill_->raise();
}

void PillController::raise() {
    if (pill_->isVisible()) pill_->raise();
    // Raised after the pill, so the card ends on top should the two overlap.
    if (card_ && card_->isVisible()) card_->raise();
}

void PillController::shape() {
    const bool compositing = desktop_.isCompositing();
    PillStyle::shapePanel(*pill_, PillView::outline(pill_->size()), compositing);
    if (card_) PillStyle::shapePanel(*card_, PillCardView::outline(card_->size()), compositing);
}

} // namespace lark
