#pragma once

#include <QString>
#include <QStringList>

// Starts the program again once this process has ended: a shell waits for the process with its own
// `kill -0`, then runs the program. The program's path reaches the shell only as $0, never inside
// the script's text, so no character in it can change what the shell does.
namespace lark::Relaunch {

// The shell's arguments: "-c", the script, and `executable` as $0.
QStringList shellArguments(const QString& executable, qint64 waitForPid);

// Starts /bin/sh with those arguments, detached, and returns at once; throws UpdateFailure when it
// can't be started.
void start(const QString& executable, qint64 waitForPid);

} // namespace lark::Relaunch
