#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_COMMANDLINE_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_COMMANDLINE_H

#include <string>

// The exit statuses of mailmigrate-run, the same for one account and for
// --all, for a run and for --check (where they tell how a run would end):
enum ExitStatus {
  kExitFinished = 0,     // every account finished (its mail.003 is gone)
  kExitCannotRun = 1,    // the program itself could not run: the library was
                         // not found, not loadable or not placeable, the root
                         // is no folder, the output could not be written
  kExitUsage = 2,        // the command line has none of the forms of kUsage
  kExitRerun = 3,        // some account is not finished but a later run can
                         // finish it by itself (a retryable reason, or it was
                         // interrupted before it ran), and none needs a person
  kExitNeedsPerson = 4,  // some account cannot finish until a person acts
};

// What the program is asked to do.
enum class RunMode {
  kMigrate,   // call the library's convert for each account
  kCheck,     // tell what a run would do, writing nothing
  kSetAside,  // one account: migrate it in-process, setting a damaged mail.003 aside
};

struct CommandLine {
  bool help = false;     // print the usage and nothing else
  bool version = false;  // print the version and nothing else
  bool hasRoot = false;
  std::string root;      // with hasRoot: the folder whose mail/ holds the accounts
  bool all = false;      // every account folder below mail/ that holds a mail.003
  int jobs = 1;          // how many accounts run at once
  bool json = false;     // one JSON object per line instead of text
  bool verbose = false;  // text: the unreadable rows under their account's line
  RunMode mode = RunMode::kMigrate;
  std::string account;  // without all: the account, as it stands

  bool selfTest = false;  // run the self-test (SelfTest.h) and nothing else
  bool keep = false;      // with selfTest: keep its temporary folder
};

// The help text, printed by --help (ends in a line end).
extern const char kUsage[];

// The most accounts --jobs may run at once.
constexpr int kMaxJobs = 64;

// Reads the arguments. Options come before the account; "--" ends them, so
// an account whose name starts with '-' goes after it. Long options take
// their value as "--opt=value" or as the next argument, short ones as the
// next argument or joined ("-j4"). --help and --version end the reading and
// win over whatever follows. False, with `error` set to one line (no line
// end), when the arguments fit none of the forms.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error);

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_COMMANDLINE_H
