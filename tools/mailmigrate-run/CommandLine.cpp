#include "tools/mailmigrate-run/CommandLine.h"

#include <cstring>

const char kUsage[] = "usage: mailmigrate-run [--root DIR] ACCOUNT";

bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line) {
  int index = 1;
  while (index < argc && std::strncmp(argv[index], "--", 2) == 0) {
    const char* option = argv[index++];
    if (std::strcmp(option, "--") == 0) break;
    if (std::strcmp(option, "--root") != 0 || line.hasRoot || index >= argc) return false;
    line.hasRoot = true;
    line.root = argv[index++];
    if (line.root.empty()) return false;
  }
  if (argc - index != 1) return false;
  line.account = argv[index];
  return true;
}
