#include "app/windows/SettingsRule.h"

#include "app/controller/AppState.h"

namespace lark {

void openSettings(AppState& state, WindowOpeners& windows) {
    // The state outlives the windows' openers, and the answer comes only while the state lives.
    state.speechModelHasKey([&windows](KeyPresence presence) {
        if (presence == KeyPresence::none)
            windows.showOnboarding();
        else
            windows.showSettings();
    });
}

} // namespace lark
