#pragma once

#include "app/pill/PillActions.h"
#include "app/pill/PillGeometry.h"

#include <QObject>

#include <memory>

class QScreen;

namespace lark {

class AppState;
class DesktopStacking;
class PillCardView;
class PillView;
class WindowOpeners;

// Owns the pill's window and its card's, sizes and places them on the screen under the pointer, and
// keeps them above the other windows. The pill follows the pointer's screen whenever update runs (the
// state's refreshes, screen changes, desktop switches), not continuously. Main thread only; must be
// destroyed before the state.
class PillController : public QObject {
    Q_OBJECT
public:
    PillController(AppState& state, PillActions actions, WindowOpeners& windows, DesktopStacking& desktop,
                   QObject* parent = nullptr);
    ~PillController() override;

    // Sizes the pill for what it shows, places it, then shows, moves or hides the card.
    void update();
    // Shows the pill above all windows without activating the application; it then stays shown.
    void show();

    PillView& pill() { return *pill_; }
    // Nothing until the card is first wanted; then kept.
    PillCardView* card() { return card_.get(); }

private:
    PillGeometry::Scene scene() const;
    void raise();
    void shape();
    void followScreen(QScreen* screen);

    AppState& state_;
    PillActions actions_;
    WindowOpeners& windows_;
    DesktopStacking& desktop_;
    std::unique_ptr<PillView> pill_;
    std::unique_ptr<PillCardView> card_;
};

} // namespace lark
