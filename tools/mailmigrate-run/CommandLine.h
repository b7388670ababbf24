#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_COMMANDLINE_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_COMMANDLINE_H

#include <string>

// mailmigrate-run [--root DIR] [--] ACCOUNT
// mailmigrate-run [--root DIR] --all [--jobs N] [--json]
// mailmigrate-run --version
struct CommandLine {
  bool version = false;  // print the version and nothing else
  bool hasRoot = false;
  std::string root;     // with hasRoot: the folder whose mail/ holds the accounts
  bool all = false;     // every account folder below mail/ that holds a mail.003
  int jobs = 1;         // with all: how many accounts are migrated at once
  bool json = false;    // with all: the summary as JSON lines
  std::string account;  // without all: passed to convert as it stands
};

extern const char kUsage[];

// The most accounts --jobs may run at once.
constexpr int kMaxJobs = 64;

// False when the arguments do not have one of the forms above.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line);

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_COMMANDLINE_H
