#ifndef MAILMIGRATE_TESTS_PROVIDER_CHILDPROCESS_H
#define MAILMIGRATE_TESTS_PROVIDER_CHILDPROCESS_H

// Runs a program to its end, or until a time limit, capturing what it writes.
#include <string>
#include <vector>

namespace provider_test {

struct ChildResult {
  bool started = false;
  bool timed_out = false;  // killed at the time limit
  bool signaled = false;   // ended by a signal (a crash, or the kill)
  int signal = 0;
  int exit_code = -1;  // when it exited
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs `argv[0]` (a path) with `argv`, no standard input, for at most
// `seconds`.
ChildResult RunChild(const std::vector<std::string>& argv, int seconds);

// The text split at '\n' (no empty last piece for a final newline).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace provider_test

#endif  // MAILMIGRATE_TESTS_PROVIDER_CHILDPROCESS_H
