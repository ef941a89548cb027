// The run driver: the screens before and between the phases, the order of
// the phases, and the program's start.
#pragma once

#include "phase/phase.h"

namespace quillo {

// Runs the whole program on a platform; returns the exit status.
int RunQuillo(Platform& platform);

// --help and --version, answered on standard output before any screen is
// touched. Returns the exit status when the arguments were one of them,
// -1 otherwise.
int AnswerInfoOptions(int argc, char** argv, const char* program, const char* usage);

// For a program whose only options are --help and --version (answered
// alone, above): any other argument that starts with '-' is refused before
// any screen, with the argument and the first line of `usage` on standard
// error, so a mistyped option is never taken for a directory. Returns the
// exit status then, -1 otherwise.
int RefuseOptions(int argc, char** argv, const char* program, const char* usage);

}  // namespace quillo
