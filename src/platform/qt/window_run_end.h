#pragma once

// The end of a window run, once its event loop is over: the process ends here, without the
// toolkit's teardown, which cost more than the slide's own excess. Nothing that the run said is
// lost: its windows are hidden, so that a screen reader hears them go; what the accessibility
// bridge sent is through to its bus; the X connection's last requests have reached the X server;
// standard output and error are flushed. status: the process's exit status.
[[noreturn]] void EndWindowRun(int status);
