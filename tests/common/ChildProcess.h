#ifndef MAILMIGRATE_TESTS_COMMON_CHILDPROCESS_H
#define MAILMIGRATE_TESTS_COMMON_CHILDPROCESS_H

// Runs a program to its end, or until a time limit, capturing what it writes.
#include <string>
#include <vector>

struct ChildResult {
  bool started = false;
  bool timed_out = false;  // killed at the time limit
  bool signaled = false;   // ended by a signal (a crash, or the kill)
  int signal = 0;
  int exit_code = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs `argv[0]` (a path, not looked up in PATH) with `argv`, standard input
// from /dev/null, for at most `seconds`, then kills it. The child inherits this
// process's environment without the variables named in `dropped`.
ChildResult RunChild(const std::vector<std::string>& argv, int seconds,
                     const std::vector<std::string>& dropped = {});

// RunChild of `program` with `arguments`, with a limit no healthy run meets.
ChildResult RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// The full path of `name` in PATH, or empty when it is not there.
std::string FindProgram(const std::string& name);

// The text split at '\n' (no empty last piece for a final newline).
std::vector<std::string> SplitLines(const std::string& text);

#endif  // MAILMIGRATE_TESTS_COMMON_CHILDPROCESS_H
