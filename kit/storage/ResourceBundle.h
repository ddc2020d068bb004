#pragma once

#include <QString>

namespace lark::LarkKit {

// The folder "LarkKit_LarkKit.bundle" with the library's resources (the built-in model catalog).
// Looked up once: the installed copy under share/wordlark beside the executable, then one beside the
// executable, then the source tree's. Without it the program cannot run and stops with a message.
QString resourceBundle();

// The folder "UserGuide" with the user guide's pages, looked up in the same places; empty when this
// build has none.
QString userGuideFolder();

} // namespace lark::LarkKit
