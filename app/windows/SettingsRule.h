#pragma once

namespace lark {

class AppState;
class WindowOpeners;

// What "Settings…" opens, wherever it is chosen (the tray menu, the main window's menu, the pill):
// the settings window when the selected speech model's provider has an API key, onboarding when it
// has none. A keyring that cannot answer (locked, missing) opens the settings too, as the key may
// well be there. The keyring is read in the background; the window opens when it answers.
void openSettings(AppState& state, WindowOpeners& windows);

} // namespace lark
