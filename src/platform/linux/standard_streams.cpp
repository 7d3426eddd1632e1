/*
 * Guards descriptors 0 to 2 at start and holds back standard output until one final flush, whose
 * failure is reported on standard error. PrepareStandardStreams must run before any output, since
 * setvbuf has to precede other use of the stream.
 */
#include "platform/linux/standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/english_error.h"

namespace {

bool outputClosedAtStart = false;
// More than all the program prints (its help is the longest, about 1.5 kB).
char outputBuffer[65536];

bool Closed(int fd) {
  return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

void SayWriteError(int error) {
  std::fprintf(stderr, "chronavo: write error: %s\n", EnglishErrorText(error).c_str());
}

}  // namespace

void PrepareStandardStreams() {
  // Upward order matters: with 0 and 2 closed, the first open takes 0 and the next 2.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!Closed(fd)) continue;
    if (fd == STDOUT_FILENO) outputClosedAtStart = true;
    // The lowest free descriptor is the closed one.
    open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
  signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
}

bool FlushStandardOutput() {
  // Descriptor 1 is /dev/null by now, so fflush would succeed and hide the loss; the purge drops
  // the text.
  if (outputClosedAtStart && __fpending(stdout) > 0) {
    __fpurge(stdout);
    SayWriteError(EBADF);
    return false;
  }
  if (std::fflush(stdout) == 0) return true;
  SayWriteError(errno);
  return false;
}

ConsoleLines& StandardStreamLines() {
  struct Streams final : ConsoleLines {
    void Shown(const std::string& line) override { Put(line, stdout); }
    void Said(const std::string& line) override { Put(line, stderr); }
    static void Put(const std::string& line, std::FILE* stream) {
      std::fputs(line.c_str(), stream);
      std::fputc('\n', stream);
    }
  };
  static Streams streams;
  return streams;
}
