#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_COMMANDLINE_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_COMMANDLINE_H

#include <string>

// mailmigrate-run [--root DIR] [--] ACCOUNT
struct CommandLine {
  bool hasRoot = false;
  std::string root;     // with hasRoot: the folder whose mail/ holds the account
  std::string account;  // passed to convert as it stands
};

extern const char kUsage[];

// False when the arguments do not have the form above.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line);

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_COMMANDLINE_H
