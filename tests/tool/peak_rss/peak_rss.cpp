// dai_peak_rss PROGRAM ARGS...: runs PROGRAM with ARGS (standard output and
// error to /dev/null) and prints "STATUS PEAK_KIB": its exit status (-1 when
// a signal ended it) and its peak resident size.
//
// The memory tests start the tool through this small process because a
// child's peak counts the memory of the process it was forked from until it
// runs the new program: forked from the test process, which holds the large
// inputs it wrote, the tool would be charged for them.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dai_peak_rss PROGRAM ARGS...\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("dai_peak_rss: fork");
    return 2;
  }
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int waited = 0;
  struct rusage usage {};
  if (wait4(child, &waited, 0, &usage) != child) {
    std::perror("dai_peak_rss: wait4");
    return 2;
  }
  std::printf("%d %ld\n", WIFEXITED(waited) ? WEXITSTATUS(waited) : -1, usage.ru_maxrss);
  return 0;
}
