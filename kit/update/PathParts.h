#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One rule for the relative paths an update reads, in its package and in an installed manifest.
namespace lark::PathParts {

enum class Problem {
    absolute, // "/etc/passwd"
    stepsOut, // a ".." part
    empty,    // "a//b", "a/./b", or nothing at all
};

struct Split {
    QStringList parts;
    std::optional<Problem> problem; // the parts are only meaningful without one
};

// The parts of `path`. A leading "./" and a trailing "/", which tar writes, are allowed; any other
// empty or "." part, a ".." part and a leading "/" are problems. "./" alone is the folder itself: no
// parts and no problem.
Split split(const QString& path);

} // namespace lark::PathParts
