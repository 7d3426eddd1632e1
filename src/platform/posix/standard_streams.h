#pragma once

// Standard input, output and error, as the program's start found them and as it ends.

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that nothing the program
// opens later (the X connection, say) takes one of them and receives the program's own lines.
void OpenClosedStandardStreams();

// Writes out what standard output holds. False, after one line on standard error ("chronavo:
// write error: No space left on device"), when any of it could not be written.
bool FlushStandardOutput();
