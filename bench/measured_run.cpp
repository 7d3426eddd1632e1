// Runs a command once and prints what the kernel counted of it: "CPU_US PEAK_KIB WALL_US" (user
// and system time, the peak resident memory, the time from start to end). A small process of its
// own, since a child's peak starts at its parent's: under a larger parent it would read that.
//
//   measured_run COMMAND [ARG]...

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: measured_run COMMAND [ARG]...\n", stderr);
    return 2;
  }
  timespec began{}, ended{};
  clock_gettime(CLOCK_MONOTONIC, &began);
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
  clock_gettime(CLOCK_MONOTONIC, &ended);
  const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000LL +
                        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  const long long wall =
      (ended.tv_sec - began.tv_sec) * 1'000'000LL + (ended.tv_nsec - began.tv_nsec) / 1000;
  std::printf("%lld %ld %lld\n", cpu, usage.ru_maxrss, wall);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
