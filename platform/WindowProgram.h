#pragma once

#include <QString>

// The windows are a program of their own beside this one, so that a run from the command line
// loads no window library and needs no display. A start without a command becomes that
// program, with the same arguments.
namespace WindowProgram {

// The window program's file name in the program's folder.
QString fileName();
// Replaces this process by the window program in `programFolder`, with `argv` (argv[0]
// replaced). Returns only when that failed, with a German text that says why.
QString replaceProcess(const QString& programFolder, char* argv[]);

} // namespace WindowProgram
