#ifndef MAILMIGRATE_TOOLS_JETDUMP_COMMANDLINE_H
#define MAILMIGRATE_TOOLS_JETDUMP_COMMANDLINE_H

// jetdump's arguments:
//   jetdump FILE [--password P] [TABLE...]
//   jetdump --batch LIST [--password P]
//   jetdump --version
// LIST is a file naming one database file a line.
#include <string>
#include <vector>

namespace jetdump {

struct CommandLine {
  bool help = false;
  bool version = false;    // print the version and nothing else
  std::string file;        // FILE
  std::string batch_list;  // LIST, for --batch
  std::string password;
  std::vector<std::string> tables;
};

// False, with a message in `error`, for arguments that fit neither form.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error);

extern const char kUsage[];

}  // namespace jetdump

#endif  // MAILMIGRATE_TOOLS_JETDUMP_COMMANDLINE_H
