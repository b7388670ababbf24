// jetdump.exe, the Windows build of the dump tool, run as a child process.
// It reads through the system's ADO; where no Jet provider is installed (as
// under Wine) opening a database fails with the tool's own message.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
  DWORD exitCode = 0xFFFFFFFFu;
  std::string output;  // standard output
  std::string errors;  // standard error
};

HANDLE InheritedFile(const fs::path& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  return CreateFileA(path.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs jetdump.exe with `arguments`; waits at most a minute.
ProgramRun RunJetdump(const std::string& arguments) {
  TempFolder scratch;
  const fs::path outputFile = scratch.Path() / "output.txt";
  const fs::path errorFile = scratch.Path() / "errors.txt";
  ProgramRun run;
  HANDLE output = InheritedFile(outputFile);
  HANDLE errors = InheritedFile(errorFile);
  std::string commandLine = "\"" + fs::path(MM_JETDUMP_PATH).string() + "\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process = {};
  if (output != INVALID_HANDLE_VALUE && errors != INVALID_HANDLE_VALUE &&
      CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &run.exitCode);
    } else {
      TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
  run.output = ReadFile(outputFile);
  run.errors = ReadFile(errorFile);
  return run;
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

TEST(JetdumpProgram, PrintsItsVersion) {
  const ProgramRun run = RunJetdump("--version");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(FirstLine(run.output), "jetdump " MAILMIGRATE_VERSION);
}

TEST(JetdumpProgram, FailsWithCannotOpenWithoutAJetProvider) {
  const std::string sample = fs::path(MM_SAMPLE_PATH).string();
  const ProgramRun run = RunJetdump("\"" + sample + "\"");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(run.output, "") << "no line before the database is open";
  const std::string expected = "jetdump: " + sample + ": cannot open the database: ";
  EXPECT_EQ(FirstLine(run.errors).substr(0, expected.size()), expected) << run.errors;
}

}  // namespace
