#pragma once

#include "kit/storage/RawValues.h"
#include "kit/update/UpdaterState.h"

#include <ostream>

namespace lark {

// Readable updater states in assertion failures. Every test file that compares them includes this:
// a file without it would make the linker keep a printer of raw bytes for all.
inline void PrintTo(UpdaterState::Kind kind, std::ostream* out) {
    *out << rawValue(kind).toStdString();
}

inline void PrintTo(const UpdaterState& state, std::ostream* out) {
    *out << rawValue(state.kind).toStdString();
    if (state.release)
        *out << " " << state.release->version.toStdString() << " (" << state.release->build << ")";
    if (!state.text.isEmpty()) *out << " \"" << state.text.toStdString() << '"';
}

} // namespace lark
