#pragma once

#include <QString>

// The updater's words for what the system refused: what failed, then why.
namespace lark::SystemError {

// The system's description of `error`, lower-case so that it reads inside a sentence:
// "permission denied".
QString describe(int error);

// Throws UpdateFailure "<what>: <description>", e.g. "Could not replace Wordlark: permission denied".
[[noreturn]] void fail(const QString& what, int error);

} // namespace lark::SystemError
