// mailmigrate-run.exe, the host program of the Windows build, run as a child
// process: its command line and exit statuses, the account lines it prints,
// the library copy it places in the given root (reused after a kill, replaced
// when stale, never made in the library's own folder) and its JSON in UTF-8.
// Wine has no Jet provider: no legacy store opens, so no account finishes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TempFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD kFinished = 0;
constexpr DWORD kCannotRun = 1;
constexpr DWORD kUsage = 2;
constexpr DWORD kRerun = 3;
constexpr DWORD kNeedsPerson = 4;

// `text` as one argument of a command line, as the C runtime splits it: in
// quotes, with the backslashes before a quote (its own or the closing one)
// doubled.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

// The text with "\r\n" as "\n".
std::string Unix(std::string text) {
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// True when `bytes` are well-formed UTF-8.
bool IsUtf8(const std::string& bytes) {
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                        static_cast<int>(bytes.size()), nullptr, 0);
  return bytes.empty() || units > 0;
}

// mailmigrate-run.exe started with `arguments` (each quoted), its standard
// output and error in files of a scratch folder.
class CProgram {
 public:
  explicit CProgram(const std::vector<std::string>& arguments, DWORD creationFlags = 0) {
    std::string commandLine = Quoted(fs::path(MM_HOST_PATH).string());
    for (const std::string& argument : arguments) commandLine += " " + Quoted(argument);
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE out = CreateFileA(OutPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileA(ErrPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, creationFlags, nullptr,
                       nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      m_process = process.hProcess;
      m_id = process.dwProcessId;
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  }
  ~CProgram() {
    if (m_process != nullptr) {
      TerminateProcess(m_process, 1);
      WaitForSingleObject(m_process, INFINITE);
      CloseHandle(m_process);
    }
  }
  CProgram(const CProgram&) = delete;
  CProgram& operator=(const CProgram&) = delete;

  bool Running() const {
    return m_process != nullptr && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT;
  }
  // Waits at most a minute; the exit code, or 0xFFFFFFFF when it did not end.
  DWORD Wait() {
    DWORD code = 0xFFFFFFFFu;
    if (m_process != nullptr && WaitForSingleObject(m_process, 60000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(m_process, &code);
    }
    return code;
  }
  // Ends it at once, as a kill does.
  void Kill() {
    TerminateProcess(m_process, 137);
    WaitForSingleObject(m_process, INFINITE);
  }
  std::string Out() const { return Unix(ReadFile(OutPath())); }
  std::string Err() const { return Unix(ReadFile(ErrPath())); }

 private:
  std::string OutPath() const { return m_scratch.File("out.txt"); }
  std::string ErrPath() const { return m_scratch.File("err.txt"); }

  TempFolder m_scratch;
  HANDLE m_process = nullptr;
  DWORD m_id = 0;

 public:
  DWORD Id() const { return m_id; }
};

struct ProgramRun {
  DWORD status;
  std::string out;
  std::string err;
};

ProgramRun RunToEnd(const std::vector<std::string>& arguments) {
  CProgram program(arguments);
  const DWORD status = program.Wait();
  return {status, program.Out(), program.Err()};
}

// A root as mailmigrate-run --root expects it: the template at mail/mail.004.
class HostProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Mail());
    fs::copy_file(MM_TEMPLATE_PATH, Mail() / "mail.004");
  }
  fs::path Mail() const { return m_root.Path() / "mail"; }
  fs::path Copy() const { return m_root.Path() / "mailmigrate.dll"; }
  std::string Root() const { return m_root.Path().string(); }
  // An account whose mail.003 no provider here can open.
  void AddAccount(const std::string& name) const {
    WriteFile(Mail() / name / "mail.003", "not a database");
  }

  TempFolder m_root;
};

TEST_F(HostProgramTest, MigratesTheAccountBelowTheGivenRoot) {
  AddAccount("acct");
  const ProgramRun run = RunToEnd({"--root", Root(), "acct"});
  // Not finished: the legacy store does not open here.
  EXPECT_TRUE(run.status == kRerun || run.status == kNeedsPerson) << run.status;
  EXPECT_EQ(run.out.rfind("acct  0 written  kept  ", 0), 0u) << run.out;
  EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;
  EXPECT_EQ(ReadFile(Mail() / "acct" / "mail.004"), ReadFile(Mail() / "mail.004"));
  EXPECT_EQ(ReadFile(Mail() / "acct" / "mail.003"), "not a database");
  EXPECT_FALSE(fs::exists(Copy())) << "the placed library is removed";
}

// One row per command line: its status and the start of what it prints.
// "ROOT" stands for the root; --check runs no library.
TEST_F(HostProgramTest, TakesTheUsualFormsAndRefusesTheRest) {
  struct Row {
    std::vector<std::string> arguments;
    DWORD status;
    const char* out;  // the start of stdout ("": nothing)
    const char* err;  // the start of stderr ("": nothing)
  };
  const std::vector<Row> rows = {
      {{"--help"}, kFinished, "usage: mailmigrate-run ", ""},
      {{"-h"}, kFinished, "usage: mailmigrate-run ", ""},
      {{"-V"}, kFinished, "mailmigrate-run " MAILMIGRATE_VERSION "\n", ""},
      {{"--version"}, kFinished, "mailmigrate-run " MAILMIGRATE_VERSION "\n", ""},
      {{}, kUsage, "", "mailmigrate-run: no account given"},
      {{"-v"}, kUsage, "", "mailmigrate-run: no account given"},
      {{"-x"}, kUsage, "", "mailmigrate-run: unknown option '-x'"},
      {{"--all", "acct"}, kUsage, "", "mailmigrate-run: --all takes no account"},
      {{"--all", "--jobs=0"}, kUsage, "", "mailmigrate-run: option '--jobs' needs a number"},
      {{"--check", "--root=ROOT", "--all", "-j2"}, kFinished, "0 accounts checked: ", ""},
      {{"--check", "--root", "ROOT", "--all", "--jobs", "3", "--json"},
       kFinished,
       "{\"summary\":true,\"check\":true,\"accounts\":0,",
       ""},
      {{"--check", "--root", "ROOT", "--", "-v"}, kNeedsPerson, "-v  listed 0  ", ""},
  };
  for (const Row& row : rows) {
    std::vector<std::string> arguments;
    std::string shown;
    for (std::string argument : row.arguments) {
      for (size_t at; (at = argument.find("ROOT")) != std::string::npos;) {
        argument.replace(at, 4, Root());
      }
      arguments.push_back(argument);
      shown += " '" + argument + "'";
    }
    SCOPED_TRACE(shown);
    const ProgramRun run = RunToEnd(arguments);
    EXPECT_EQ(run.status, row.status);
    if (*row.out == '\0') {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out.rfind(row.out, 0), 0u) << run.out;
    }
    if (*row.err == '\0') {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.rfind(row.err, 0), 0u) << run.err;
      EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    }
  }
}

// An account that cannot be migrated as named needs a person and leaves
// nothing behind, the library copy included.
TEST_F(HostProgramTest, ANameThatCannotBeMigratedNeedsAPerson) {
  fs::create_directories(m_root.Path() / "x");
  const auto before = SnapshotTree(m_root.Path());
  struct Row {
    std::string account;
    const char* line;
  };
  const std::vector<Row> rows = {
      {"..\\x", "..\\x  0 written  -  account-refused  needs a person  "},
      {"", "  0 written  -  account-refused  needs a person  "},
      {"nobody", "nobody  0 written  -  account-missing  needs a person  "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.account);
    const ProgramRun run = RunToEnd({"--root", Root(), "--", row.account});
    EXPECT_EQ(run.status, kNeedsPerson);
    EXPECT_EQ(run.out.rfind(row.line, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(SnapshotTree(m_root.Path()), before);
}

// Killed mid-run, the program leaves its library copy; the next run takes it
// as it is, reports every account and removes it.
TEST_F(HostProgramTest, TheNextRunAfterAKillReusesTheLibraryCopy) {
  constexpr int kAccounts = 150;
  for (int i = 0; i < kAccounts; ++i) AddAccount("acct" + std::to_string(1000 + i));
  const std::vector<std::string> arguments = {"--root", Root(), "--all", "--jobs", "1"};
  {
    CProgram program(arguments);
    while (program.Running() && program.Out().find('\n') == std::string::npos) Sleep(1);
    if (!program.Running()) GTEST_SKIP() << "the run ended before it could be killed";
    program.Kill();
    EXPECT_LT(Lines(program.Out()).size(), static_cast<size_t>(kAccounts));
  }
  ASSERT_TRUE(fs::exists(Copy()));
  const ProgramRun again = RunToEnd(arguments);
  EXPECT_TRUE(again.status == kRerun || again.status == kNeedsPerson) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(Lines(again.out).size(), static_cast<size_t>(kAccounts + 1));
  EXPECT_FALSE(fs::exists(Copy()));
}

// Ctrl-Break while accounts run: no further account starts, the rest are
// reported not-run, the summary follows and the copy is removed.
TEST_F(HostProgramTest, CtrlBreakStartsNoFurtherAccount) {
  constexpr int kAccounts = 150;
  for (int i = 0; i < kAccounts; ++i) AddAccount("acct" + std::to_string(1000 + i));
  if (GetConsoleWindow() == nullptr && !AllocConsole()) GTEST_SKIP() << "no console here";
  CProgram program({"--root", Root(), "--all", "--jobs", "1"}, CREATE_NEW_PROCESS_GROUP);
  while (program.Running() && program.Out().find('\n') == std::string::npos) Sleep(1);
  if (!program.Running()) GTEST_SKIP() << "the run ended before Ctrl-Break could come";
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, program.Id())) {
    GTEST_SKIP() << "no console event can be sent here (error " << GetLastError() << ")";
  }
  const DWORD status = program.Wait();
  const std::vector<std::string> lines = Lines(program.Out());
  EXPECT_EQ(status, kNeedsPerson) << program.Out();  // the accounts run do not open here
  ASSERT_EQ(lines.size(), static_cast<size_t>(kAccounts + 1));
  EXPECT_NE(lines[kAccounts - 1].find("  not-run  rerun  "), std::string::npos)
      << lines[kAccounts - 1];
  EXPECT_NE(lines.back().find(" not run), "), std::string::npos) << lines.back();
  EXPECT_FALSE(fs::exists(Copy()));
}

// A copy in the root that is not the library (a stale one, a partial one) is
// replaced; the run goes on and removes it.
TEST_F(HostProgramTest, AStaleLibraryCopyIsReplaced) {
  AddAccount("acct");
  WriteFile(Copy(), "a stale copy of another library");
  const ProgramRun run = RunToEnd({"--root", Root(), "acct"});
  EXPECT_TRUE(run.status == kRerun || run.status == kNeedsPerson) << run.err;
  EXPECT_EQ(run.out.rfind("acct  0 written  kept  ", 0), 0u) << run.out;
  EXPECT_FALSE(fs::exists(Copy()));
  EXPECT_FALSE(fs::exists(Copy().string() + ".new"));
}

// --root naming the library's own folder loads the library as it is: no
// copy is made there, and the library itself is never removed.
TEST_F(HostProgramTest, TheLibrarysOwnFolderAsRootTakesTheLibraryAsItIs) {
  const std::string folder = fs::path(MM_LIBRARY_PATH).parent_path().string();
  for (const std::string& root : {folder, folder + "\\", folder + "\\."}) {
    SCOPED_TRACE(root);
    const ProgramRun run = RunToEnd({"--root", root, "no-such-account"});
    EXPECT_EQ(run.status, kNeedsPerson) << run.err;
    EXPECT_EQ(run.out.rfind("no-such-account  0 written  -  account-missing  ", 0), 0u) << run.out;
    EXPECT_TRUE(fs::exists(MM_LIBRARY_PATH));
  }
}

// The JSON lines are UTF-8 whatever the folder names: folders are listed in
// UTF-16, so a name in the ANSI code page comes out as its characters (1252:
// "caf\xE9" is "café") and its record is found, and a name the code page
// cannot spell ("Łódź") is refused, as the library could not be given it.
TEST_F(HostProgramTest, JsonLinesAreUtf8WithAnAnsiFolderName) {
  if (GetACP() != 1252) GTEST_SKIP() << "needs the ANSI code page 1252";
  const std::string folder = Mail().string() + "\\caf\xE9";
  // Wine keeps file names in the Unix locale's character set, which must hold the name.
  if (!CreateDirectoryA(folder.c_str(), nullptr)) {
    GTEST_SKIP() << "the file system takes no such name here (error " << GetLastError() << ")";
  }
  HANDLE file = CreateFileA((folder + "\\mail.003").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  WriteFile(Mail() / L"\u0141\u00F3d\u017A" / "mail.003", "not a database");
  for (const char* mode : {"--check", "--jobs=1"}) {
    SCOPED_TRACE(mode);
    const ProgramRun run = RunToEnd({"--root", Root(), "--all", "--json", mode});
    EXPECT_NE(run.status, kCannotRun) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0].rfind("{\"account\":\"caf\xC3\xA9\",", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find("no-record"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("{\"account\":\"\xC5\x81\xC3\xB3\x64\xC5\xBA\",", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("\"reason\":\"account-refused\""), std::string::npos) << lines[1];
    for (const std::string& line : lines) EXPECT_TRUE(IsUtf8(line)) << line;
  }
}

// Wine has ADO but no Jet provider: the self-test says so plainly before it
// would migrate, migrates nothing and fails, and removes its folder (named
// on its second line) all the same.
TEST(HostProgramSelfTest, SaysThatNoJetProviderIsRegisteredAndFails) {
  const ProgramRun run = RunToEnd({"--self-test"});
  EXPECT_EQ(run.status, kNeedsPerson) << run.out;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "mailmigrate-run " MAILMIGRATE_VERSION " self-test");
  for (const char* line :
       {"\nok      template ", "\nok      ADO: ",
        "\nFAILED  Jet provider: no Jet provider is registered: ", "\nok      legacy store ",
        "\nFAILED  migration not tried: no Jet provider is registered\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(lines.back().rfind("verdict: FAILED: ", 0), 0u) << run.out;
  const std::string in = "        in ";
  ASSERT_EQ(lines[1].rfind(in, 0), 0u) << run.out;
  EXPECT_FALSE(fs::exists(fs::u8path(lines[1].substr(in.size())))) << lines[1];
}

}  // namespace
