#include "tools/jetdump/CommandLine.h"

#include <cstring>

namespace jetdump {

const char kUsage[] =
    "usage: jetdump FILE [--password P] [TABLE...]\n"
    "       jetdump --batch LIST [--password P]\n"
    "       jetdump --version\n"
    "Prints the user tables of a Jet database and the rows of each TABLE (all\n"
    "tables when none is named) as JSON lines. With --batch, reads every file\n"
    "LIST names (one a line) in full and prints one summary line per file.\n"
    "Exit status: 0 done, 1 a file or table could not be read (with --batch:\n"
    "LIST, or any file it names, after every file was tried), 2 bad arguments.\n";

bool ParseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error) {
  *out = CommandLine();
  bool batch = false;
  bool optionsEnded = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!optionsEnded && std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (!optionsEnded &&
               (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)) {
      out->help = true;
      return true;
    } else if (!optionsEnded && std::strcmp(argument, "--version") == 0) {
      out->version = true;
      return true;
    } else if (!optionsEnded && (std::strcmp(argument, "--password") == 0 ||
                                 std::strcmp(argument, "--batch") == 0)) {
      if (i + 1 >= argc) {
        *error = std::string(argument) + " needs a value";
        return false;
      }
      if (argument[2] == 'p') {
        out->password = argv[++i];
      } else {
        if (batch) {
          *error = "--batch given twice";
          return false;
        }
        batch = true;
        out->batch_list = argv[++i];
      }
    } else if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
      *error = std::string("unknown option ") + argument;
      return false;
    } else {
      positional.emplace_back(argument);
    }
  }
  if (batch) {
    if (!positional.empty()) {
      *error = "--batch takes no FILE or TABLE";
      return false;
    }
    return true;
  }
  if (positional.empty()) {
    *error = "no FILE given";
    return false;
  }
  out->file = positional.front();
  out->tables.assign(positional.begin() + 1, positional.end());
  return true;
}

}  // namespace jetdump
