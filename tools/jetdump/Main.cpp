// jetdump: the user tables and rows of a Jet database as JSON lines, read
// through ADO (the system's on Windows). See CommandLine.h and DatabaseDump.h.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/com.h"
#include "tools/jetdump/CommandLine.h"
#include "tools/jetdump/DatabaseDump.h"
#include "tools/jetdump/JsonOutput.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

int DumpOne(const jetdump::CommandLine& command) {
  jetdump::DumpRequest request;
  request.path = command.file;
  request.password = command.password;
  request.tables = command.tables;
  const jetdump::DumpOutcome outcome = jetdump::DumpDatabase(request, WriteLine);
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "jetdump: cannot write the output\n");
    return kExitFailure;
  }
  if (FAILED(outcome.result)) {
    std::fprintf(stderr, "jetdump: %s: %s: %s\n", command.file.c_str(), outcome.failure.c_str(),
                 jetdump::DescribeResult(outcome.result).c_str());
    return kExitFailure;
  }
  return 0;
}

// Reads every file of the list in full (the lines are formatted, then
// dropped) and prints one summary line per file. Fails when the list or any
// file it names could not be read, after every file was tried.
int DumpBatch(const jetdump::CommandLine& command) {
  std::ifstream list(command.batch_list);
  if (!list) {
    std::fprintf(stderr, "jetdump: cannot read %s\n", command.batch_list.c_str());
    return kExitFailure;
  }
  bool anyFailed = false;
  std::string path;
  while (std::getline(list, path)) {
    if (path.empty()) continue;
    jetdump::DumpRequest request;
    request.path = path;
    request.password = command.password;
    size_t bytes = 0;
    const jetdump::DumpOutcome outcome =
        jetdump::DumpDatabase(request, [&bytes](const std::string& line) { bytes += line.size(); });
    std::string summary = "{\"file\":";
    jetdump::AppendJsonBytesString(path, &summary);
    if (SUCCEEDED(outcome.result)) {
      summary += ",\"result\":\"ok\"";
    } else {
      anyFailed = true;
      char code[16];
      std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(outcome.result));
      summary += ",\"result\":\"";
      summary += code;
      summary += "\"";
    }
    summary += ",\"tables\":" + std::to_string(outcome.tables) +
               ",\"rows\":" + std::to_string(outcome.rows) + ",\"bytes\":" + std::to_string(bytes) +
               "}";
    WriteLine(summary);
  }
  if (list.bad()) {
    std::fprintf(stderr, "jetdump: cannot read %s\n", command.batch_list.c_str());
    anyFailed = true;
  }
  if (std::fflush(stdout) != 0) return kExitFailure;
  return anyFailed ? kExitFailure : 0;
}

}  // namespace

int main(int argc, char** argv) {
  jetdump::CommandLine command;
  std::string error;
  if (!jetdump::ParseCommandLine(argc, argv, &command, &error)) {
    std::fprintf(stderr, "jetdump: %s\n%s", error.c_str(), jetdump::kUsage);
    return kExitUsage;
  }
  if (command.help) {
    std::fputs(jetdump::kUsage, stdout);
    return 0;
  }
  if (command.version) {
    std::printf("jetdump %s\n", MAILMIGRATE_VERSION);
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
  }
  const HRESULT entered = CoInitialize(nullptr);
  const int status = command.batch_list.empty() ? DumpOne(command) : DumpBatch(command);
  if (SUCCEEDED(entered)) CoUninitialize();
  return status;
}
