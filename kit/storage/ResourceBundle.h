#pragma once

#include <QString>

namespace lark::LarkKit {

// The folder "LarkKit_LarkKit.bundle" with the library's resources (the built-in model catalog).
// Looked up once: the installed copy under share/wordlark beside the executable, then one beside the
// executable, then the source tree's. Without it the program cannot run and stops with a message.
QString resourceBundle();

} // namespace lark::LarkKit
