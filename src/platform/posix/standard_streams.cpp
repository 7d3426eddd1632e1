#include "platform/posix/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/english_error.h"

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one.
    open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
}

bool FlushStandardOutput() {
  const bool failedBefore = std::ferror(stdout) != 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !failedBefore) return true;
  // A failed flush tells why; an earlier write's error number is gone by now.
  if (!flushed) {
    std::fprintf(stderr, "chronavo: write error: %s\n", EnglishErrorText(errno).c_str());
  } else {
    std::fputs("chronavo: write error\n", stderr);
  }
  return false;
}
