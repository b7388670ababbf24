/*
 * Spawns a program with its standard output and error redirected to two files in a temporary
 * folder, waits for it, then reads both files back. With files instead of pipes the child cannot
 * block on a full pipe, so a plain wait is enough. The wait has no time limit.
 */
#ifndef MAILMIGRATE_TESTS_MIGRATION_RUNPROGRAM_H
#define MAILMIGRATE_TESTS_MIGRATION_RUNPROGRAM_H

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/migration/TempFolder.h"

extern char** environ;

struct ProgramResult {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` and waits for it, collecting what it printed.
inline ProgramResult RunProgram(const std::string& program,
                                const std::vector<std::string>& arguments) {
  TempFolder outputs;
  const std::string outPath = (outputs.Path() / "out").string();
  const std::string errPath = (outputs.Path() / "err").string();
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers go into the strings of `words`, which must not change before the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ProgramResult result;
  pid_t pid = 0;
  // posix_spawn does not search PATH, so `program` has to be a path.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  // A program ended by a signal keeps status -1, but its output is still collected below.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

#endif  // MAILMIGRATE_TESTS_MIGRATION_RUNPROGRAM_H
