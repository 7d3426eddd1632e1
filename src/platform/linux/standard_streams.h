#pragma once

#include "base/console_lines.h"

// Standard input, output and error, as the program's start found them and as it ends.

// Readies the streams before anything is written. Opens /dev/null on each of descriptors 0, 1
// and 2 that is closed, so that nothing the program opens later (the X connection, say) takes
// one of them and receives the program's own lines; a standard output closed at start is
// remembered. Ignores SIGPIPE: a write to a pipe that nobody reads fails with EPIPE and is said,
// instead of ending the program. Gives standard output a buffer that holds all the program ever
// prints, so that nothing is written before FlushStandardOutput, which then knows why a write
// failed, on a terminal too.
void PrepareStandardStreams();

// Writes out what standard output holds. False, after one line on standard error ("chronavo:
// write error: Broken pipe"), when it could not be written, or when there was something to write
// to a standard output that was closed at start (Bad file descriptor), as GNU programs count it.
bool FlushStandardOutput();

// Lines to standard output (Shown) and standard error (Said).
ConsoleLines& StandardStreamLines();
