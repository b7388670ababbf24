#include "tools/mailmigrate-run/CommandLine.h"

#include <cstring>

#include "tools/CommandLineNumber.h"

// One line, as every message of the program.
const char kUsage[] =
    "usage: mailmigrate-run [--root DIR] ACCOUNT | [--root DIR] --all [--jobs N] [--json] | "
    "--version";

bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line) {
  line = CommandLine();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    line.version = true;
    return true;
  }
  bool hasJobs = false;
  int index = 1;
  while (index < argc && std::strncmp(argv[index], "--", 2) == 0) {
    const char* option = argv[index++];
    if (std::strcmp(option, "--") == 0) break;
    if (std::strcmp(option, "--all") == 0 && !line.all) {
      line.all = true;
    } else if (std::strcmp(option, "--json") == 0 && !line.json) {
      line.json = true;
    } else if (std::strcmp(option, "--root") == 0 && !line.hasRoot && index < argc) {
      line.hasRoot = true;
      line.root = argv[index++];
      if (line.root.empty()) return false;
    } else if (std::strcmp(option, "--jobs") == 0 && !hasJobs && index < argc) {
      unsigned long long jobs = 0;
      if (!ParseNumber(argv[index++], kMaxJobs, &jobs) || jobs == 0) return false;
      hasJobs = true;
      line.jobs = static_cast<int>(jobs);
    } else {
      return false;
    }
  }
  if (line.all) return index == argc;
  if (hasJobs || line.json || argc - index != 1) return false;
  line.account = argv[index];
  return true;
}
