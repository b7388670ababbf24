// mailmigrate-run.exe, the host program of the Windows build, run as a child
// process: it loads the DLL placed in the given root and reports the count.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
  DWORD exitCode = 0xFFFFFFFFu;
  std::string output;
};

// Runs `commandLine` with its standard output in `outputFile`; waits at most a minute.
ProgramRun RunProgram(std::string commandLine, const fs::path& outputFile) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE output = CreateFileA(outputFile.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) return run;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &run.exitCode);
    } else {
      TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(output);
  run.output = ReadFile(outputFile);
  return run;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

TEST(HostProgram, MigratesTheAccountBelowTheGivenRoot) {
  TempFolder root;
  fs::create_directories(root.Path() / "mail" / "acct");
  fs::copy_file(MM_TEMPLATE_PATH, root.Path() / "mail" / "mail.004");
  WriteFile(root.Path() / "mail" / "acct" / "mail.003", "not a database");

  TempFolder scratch;
  const ProgramRun run = RunProgram(
      Quoted(fs::path(MM_HOST_PATH).string()) + " --root " + Quoted(root.Path().string()) + " acct",
      scratch.Path() / "output.txt");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.output.substr(0, run.output.find_first_of("\r\n")), "0");
  EXPECT_EQ(ReadFile(root.Path() / "mail" / "acct" / "mail.004"),
            ReadFile(root.Path() / "mail" / "mail.004"));
  EXPECT_EQ(ReadFile(root.Path() / "mail" / "acct" / "mail.003"), "not a database");
  EXPECT_FALSE(fs::exists(root.Path() / "mailmigrate.dll")) << "the placed library is removed";
}

}  // namespace
