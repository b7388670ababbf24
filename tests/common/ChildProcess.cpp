/*
 * Starts a child with fork and execve, collects both output streams through pipes, and reports how
 * it ended. One poll loop serves both pipes, so a child filling one while the other is idle cannot
 * block. The loop ends when both pipes reach end of file, at the deadline or on a poll error; only
 * then is the child reaped and its status decoded. The PATH search and line splitting are separate
 * helpers.
 */
#include "tests/common/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// Does a single read, so the caller can turn to the other pipe between chunks. End of file or a
// real error clears `*open`; EINTR and EAGAIN leave it set for another round.
void Drain(int fd, std::string* out, bool* open) {
  char buffer[65536];
  const ssize_t got = read(fd, buffer, sizeof(buffer));
  if (got > 0) {
    out->append(buffer, static_cast<size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    *open = false;
  }
}

// `environ` without the variables named in `dropped`.
std::vector<char*> Environment(const std::vector<std::string>& dropped) {
  std::vector<char*> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool drop = false;
    for (const std::string& name : dropped) {
      // The '=' check makes the match whole: dropping "PATH" removes "PATH=/bin" but keeps
      // "PATHS=x". It is evaluated only after the prefix matched, so the index stays within the
      // entry.
      drop = drop ||
             (std::strncmp(*entry, name.c_str(), name.size()) == 0 && (*entry)[name.size()] == '=');
    }
    if (!drop) kept.push_back(*entry);
  }
  kept.push_back(nullptr);
  return kept;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, int seconds,
                     const std::vector<std::string>& dropped) {
  ChildResult result;
  int outPipe[2];
  int errPipe[2];
  if (argv.empty() || pipe(outPipe) != 0) return result;
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  // Both pointer arrays are built before fork, leaving the child only system calls to make. They
  // point into `argv` and `environ`, which must stay unchanged until execve.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment = Environment(dropped);

  const pid_t child = fork();
  if (child == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    execve(args[0], args.data(), environment.data());
    // Reached only when execve fails. _exit skips the parent's exit handlers and buffered output
    // copied by fork; the caller sees `started` true and exit code 127.
    _exit(127);
  }
  // The parent has to drop its write ends, or its reads would never see end of file and each run
  // would last until the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  if (child < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
  }
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // poll skips a negative descriptor and reports no events for it, so a finished pipe does not
    // wake the loop again.
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    const int ready = poll(fds, 2, static_cast<int>(left.count() > 1000 ? 1000 : left.count()));
    // After EINTR the revents are still the zeros set above, so nothing is read and the time left
    // is computed afresh.
    if (ready < 0 && errno != EINTR) break;
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      Drain(outPipe[0], &result.out, &outOpen);
    }
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      Drain(errPipe[0], &result.err, &errOpen);
    }
  }
  close(outPipe[0]);
  close(errPipe[0]);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
  return result;
}

ChildResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunChild(argv, 900);
}

std::string FindProgram(const std::string& name) {
  // The tests never change their environment.
  const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe)
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    // After the last folder `end` is the text's size, so this passes it and ends the loop.
    start = end + 1;
  }
  return std::string();
}

// Empty lines in the middle are kept: "a\n\nb" gives "a", "" and "b", while an empty text gives no
// lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
