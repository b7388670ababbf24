// mailmigrate-run as an administrator runs it: its command line, its exit
// statuses, --root DIR --all over every account folder of a mail folder,
// several at once, each account's line as soon as it is done, for people and
// for scripts, its progress line on a terminal only, a stop asked by a
// signal, a kill, and the library link it places.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/common/ChildProcess.h"
#include "tests/common/TempFolder.h"
#include "tests/package/AccountFolders.h"

namespace fs = std::filesystem;
using package_tests::ExpectedUidls;
using package_tests::UidlsOf;
using package_tests::WriteAccountStore;

extern char** environ;

namespace {

// The exit statuses of mailmigrate-run.
constexpr int kFinished = 0;
constexpr int kCannotRun = 1;
constexpr int kUsage = 2;
constexpr int kRerun = 3;
constexpr int kNeedsPerson = 4;

// The columns of a text line: runs of two spaces or more apart.
std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find("  ", at);
    if (end == std::string::npos) end = line.size();
    columns.push_back(line.substr(at, end - at));
    at = line.find_first_not_of(' ', end);
    if (at == std::string::npos) break;
  }
  return columns;
}

// One account of the mail folder and what its line must say.
struct AccountCase {
  std::string name;
  uint32_t messages;     // in its mail.003
  bool migratedBefore;   // mail.004 already holds every message, mail.003 still there
  const char* password;  // null: the legacy stores' password
  int32_t written;       // expected
  bool gone;             // expected: mail.003 gone
};

const std::vector<AccountCase>& Accounts() {
  static const std::vector<AccountCase> accounts = {
      {"anna", 12, false, nullptr, 12, true},  {"bert", 30, false, nullptr, 30, true},
      {"carl", 7, false, nullptr, 7, true},    {"dora", 25, false, nullptr, 25, true},
      {"emil", 1, false, nullptr, 1, true},    {"empty", 0, false, nullptr, 0, true},
      {"fritz", 18, false, nullptr, 18, true}, {"greta", 40, false, nullptr, 40, true},
      {"hans", 9, false, nullptr, 9, true},    {"ida", 15, false, nullptr, 15, true},
      {"resumed", 10, true, nullptr, 0, true}, {"wrongpw", 5, false, "not-the-password", 0, false},
  };
  return accounts;
}

class MultiAccountRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Mail());
    fs::copy_file(MM_TEMPLATE_PATH, Mail() / "mail.004");
    for (const AccountCase& account : Accounts()) {
      const fs::path folder = Mail() / account.name;
      const fs::path legacy = folder / "mail.003";
      if (account.password != nullptr) {
        WriteAccountStore(legacy, account.messages, account.name, account.password);
      } else {
        WriteAccountStore(legacy, account.messages, account.name);
      }
      if (account.migratedBefore) {
        fs::copy_file(legacy, m_scratch.Path() / "kept.003");
        const ChildResult run =
            RunProgram(MM_HOST_PATH, {"--root", m_root.Path().string(), account.name});
        ASSERT_EQ(Columns(run.out).at(1), std::to_string(account.messages) + " written");
        fs::copy_file(m_scratch.Path() / "kept.003", legacy);
      }
    }
    // A folder migrated before, without a mail.003, is not an account to migrate.
    fs::create_directories(Mail() / "zeta");
    fs::copy_file(MM_TEMPLATE_PATH, Mail() / "zeta" / "mail.004");
  }

  fs::path Mail() const { return m_root.Path() / "mail"; }

  // Every account holds each of its messages exactly once; mail.003 as expected.
  void ExpectEveryMessageOnce() const {
    for (const AccountCase& account : Accounts()) {
      SCOPED_TRACE(account.name);
      EXPECT_EQ(fs::exists(Mail() / account.name / "mail.003"), !account.gone);
      const std::vector<std::string> expected = account.password != nullptr
                                                    ? std::vector<std::string>()
                                                    : ExpectedUidls(account.name, account.messages);
      EXPECT_EQ(UidlsOf(Mail() / account.name / "mail.004"), expected);
    }
  }

  std::vector<std::string> RunAll(const std::vector<std::string>& extra, int* status) {
    std::vector<std::string> arguments = {"--root", m_root.Path().string(), "--all", "--jobs", "4"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ChildResult result = RunProgram(MM_HOST_PATH, arguments);
    *status = result.exit_code;
    EXPECT_EQ(result.err, "");
    return SplitLines(result.out);
  }

  TempFolder m_root;
  TempFolder m_scratch;
};

TEST_F(MultiAccountRunTest, FourJobsMigrateEveryAccountOnceAndReportEachOnItsLine) {
  int status = 0;
  const std::vector<std::string> lines = RunAll({}, &status);
  EXPECT_NE(status, kCannotRun);
  ASSERT_EQ(lines.size(), Accounts().size() + 1);
  // Lines come as the accounts end: in any order, each account once.
  std::map<std::string, std::vector<std::string>> byAccount;
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    byAccount[Columns(lines[i]).at(0)] = Columns(lines[i]);
  for (const AccountCase& account : Accounts()) {
    SCOPED_TRACE(account.name);
    ASSERT_EQ(byAccount.count(account.name), 1u);
    const std::vector<std::string>& columns = byAccount[account.name];
    ASSERT_GE(columns.size(), 6u);
    EXPECT_EQ(columns[1], std::to_string(account.written) + " written");
    EXPECT_EQ(columns[2], account.gone ? "finished" : "kept");
  }
  EXPECT_EQ(lines.back().rfind("12 accounts: ", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("; 157 messages written in "), std::string::npos) << lines.back();
  for (const std::string& line : lines) EXPECT_EQ(line.find('\r'), std::string::npos) << line;
  ExpectEveryMessageOnce();
}

// What the library's record says, for each account and in the exit status,
// and a second run that finds only the account left unfinished.
TEST_F(MultiAccountRunTest, ReasonsAndStatusesComeFromTheOutcomeRecord) {
  int status = 0;
  const std::vector<std::string> lines = RunAll({}, &status);
  EXPECT_EQ(status, kNeedsPerson);  // wrongpw cannot finish until a person acts
  ASSERT_EQ(lines.size(), Accounts().size() + 1);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::vector<std::string> columns = Columns(lines[i]);
    ASSERT_GE(columns.size(), 6u) << lines[i];
    if (columns[0] == "wrongpw") {
      EXPECT_EQ(columns[3], "wrong-password") << lines[i];
      EXPECT_EQ(columns[4], "needs a person") << lines[i];
    } else {
      EXPECT_EQ(columns[3], "none") << lines[i];
      EXPECT_EQ(columns[4], "done") << lines[i];
    }
  }
  EXPECT_EQ(
      lines.back().rfind("12 accounts: 11 finished, 0 to rerun, 1 need a person; 157 messages "
                         "written in ",
                         0),
      0u)
      << lines.back();

  const std::vector<std::string> again = RunAll({"--json"}, &status);
  EXPECT_EQ(status, kNeedsPerson);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(
      again[0].rfind(R"({"account":"wrongpw","written":0,"finished":false,"mail003_gone":false,)"
                     R"("reason":"wrong-password","retryable":false,"needs_person":true,)",
                     0),
      0u)
      << again[0];
  ExpectEveryMessageOnce();

  // One account alone ends with the same statuses.
  const std::string root = m_root.Path().string();
  EXPECT_EQ(RunProgram(MM_HOST_PATH, {"--root", root, "wrongpw"}).exit_code, kNeedsPerson);
  fs::remove(Mail() / "wrongpw" / "mail.003");
  EXPECT_EQ(RunProgram(MM_HOST_PATH, {"--root", root, "anna"}).exit_code, kFinished);
  EXPECT_EQ(RunAll({"--json"}, &status).size(), 1u);
  EXPECT_EQ(status, kFinished);
}

TEST_F(MultiAccountRunTest, JsonLinesHaveOneObjectPerAccountThenTheSummary) {
  int status = 0;
  const std::vector<std::string> lines = RunAll({"--json"}, &status);
  EXPECT_NE(status, kCannotRun);
  ASSERT_EQ(lines.size(), Accounts().size() + 1);
  std::map<std::string, std::string> byAccount;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const size_t end = lines[i].find("\",");
    byAccount[lines[i].substr(0, end + 2)] = lines[i];
  }
  for (const AccountCase& account : Accounts()) {
    const std::string key = "{\"account\":\"" + account.name + "\",";
    ASSERT_EQ(byAccount.count(key), 1u) << account.name;
    const std::string& line = byAccount[key];
    const std::string head = key + "\"written\":" + std::to_string(account.written) +
                             ",\"finished\":" + (account.gone ? "true" : "false") +
                             ",\"mail003_gone\":" + (account.gone ? "true" : "false") +
                             ",\"reason\":";
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    EXPECT_EQ(line.back(), '}') << line;
  }
  EXPECT_EQ(lines.back().rfind(R"({"summary":true,"check":false,"accounts":12,)", 0), 0u)
      << lines.back();
  ExpectEveryMessageOnce();
}

// --check: what a run would do, account by account, and nothing written
// anywhere; the run that follows does just that.
TEST_F(MultiAccountRunTest, CheckTellsWhatARunWouldDoAndWritesNothing) {
  const auto before = SnapshotTree(m_root.Path());
  int status = 0;
  const std::vector<std::string> lines = RunAll({"--check", "--json"}, &status);
  EXPECT_EQ(status, kNeedsPerson);  // wrongpw would not finish
  EXPECT_EQ(SnapshotTree(m_root.Path()), before);
  ASSERT_EQ(lines.size(), Accounts().size() + 1);
  std::map<std::string, std::string> byAccount;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    byAccount[lines[i].substr(0, lines[i].find("\","))] = lines[i];
  }
  for (const AccountCase& account : Accounts()) {
    SCOPED_TRACE(account.name);
    const std::string& line = byAccount["{\"account\":\"" + account.name];
    const bool readable = account.password == nullptr;
    const uint32_t held = account.migratedBefore ? account.messages : 0;
    const std::string counts =
        "\"listed\":" + std::to_string(readable ? account.messages : 0) +
        ",\"distinct\":" + std::to_string(readable ? account.messages : 0) +
        ",\"held\":" + std::to_string(held) +
        ",\"unreadable\":0,\"would_write\":" + std::to_string(account.written) +
        ",\"mail003_would_go\":" + (account.gone ? "true" : "false");
    EXPECT_NE(line.find(counts), std::string::npos) << line;
  }
  EXPECT_EQ(lines.back().rfind(R"({"summary":true,"check":true,"accounts":12,"finished":11,)", 0),
            0u)
      << lines.back();

  RunAll({}, &status);
  ExpectEveryMessageOnce();
}

// --set-aside migrates one account in the program itself and reports it as a
// run does: a healthy account finishes, one whose mail.003 does not open
// keeps it (only unreadable rows are set aside).
TEST_F(MultiAccountRunTest, SetAsideReportsAsARunDoes) {
  const std::string root = m_root.Path().string();
  const ChildResult anna = RunProgram(MM_HOST_PATH, {"--root", root, "--set-aside", "anna"});
  EXPECT_EQ(anna.exit_code, kFinished) << anna.out << anna.err;
  EXPECT_EQ(anna.out.rfind("anna  12 written  finished  none  done  ", 0), 0u) << anna.out;
  const ChildResult wrongpw = RunProgram(MM_HOST_PATH, {"--root", root, "--set-aside", "wrongpw"});
  EXPECT_EQ(wrongpw.exit_code, kNeedsPerson) << wrongpw.out << wrongpw.err;
  EXPECT_EQ(wrongpw.out.rfind("wrongpw  0 written  kept  wrong-password  needs a person  ", 0), 0u)
      << wrongpw.out;
  EXPECT_TRUE(fs::exists(Mail() / "wrongpw" / "mail.003"));
  EXPECT_EQ(UidlsOf(Mail() / "anna" / "mail.004"), ExpectedUidls("anna", 12));
}

// Runs the program with its standard output and error on a terminal and
// returns what the terminal received.
std::string RunOnTerminal(const std::vector<std::string>& arguments, int* status) {
  std::vector<std::string> words = {MM_HOST_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string received;
  if (pid < 0) return received;
  char buffer[4096];
  for (;;) {
    pollfd ready = {terminal, POLLIN, 0};
    if (poll(&ready, 1, 60000) <= 0) break;
    const ssize_t got = read(terminal, buffer, sizeof(buffer));
    if (got <= 0) break;  // the program closed the terminal (EIO on Linux)
    received.append(buffer, static_cast<size_t>(got));
  }
  close(terminal);
  int waited = 0;
  *status = waitpid(pid, &waited, 0) == pid && WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
  return received;
}

TEST_F(MultiAccountRunTest, TerminalShowsProgressWhileAPipeGetsTheLinesAlone) {
  int status = 0;
  const std::string shown =
      RunOnTerminal({"--root", m_root.Path().string(), "--all", "--jobs", "4"}, &status);
  EXPECT_NE(status, kCannotRun);
  // The last progress line counts every account and every message written.
  EXPECT_NE(shown.find("\r12/12 accounts  157 messages  "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" messages/s"), std::string::npos) << shown;
  EXPECT_NE(shown.find("12 accounts: "), std::string::npos) << shown;
  ExpectEveryMessageOnce();

  fs::remove(Mail() / "wrongpw" / "mail.003");
  const ChildResult piped = RunProgram(MM_HOST_PATH, {"--root", m_root.Path().string(), "--all"});
  EXPECT_EQ(piped.exit_code, kFinished);
  EXPECT_EQ(piped.out.rfind("0 accounts: 0 finished, 0 to rerun, 0 need a person; 0 messages "
                            "written in ",
                            0),
            0u)
      << piped.out;
  EXPECT_EQ(piped.err, "");
}

// The command line as administrators' tools take it: one row per command
// line, with its status and the start of what it prints. "ROOT" stands for
// an empty root folder with a template; --check runs no library, so these
// rows hold whatever the library does.
TEST(MailmigrateRunCommandLine, TakesTheUsualFormsAndRefusesTheRest) {
  TempFolder root;
  fs::create_directories(root.Path() / "mail");
  fs::copy_file(MM_TEMPLATE_PATH, root.Path() / "mail" / "mail.004");
  struct Row {
    std::vector<std::string> arguments;
    int status;
    const char* out;  // the start of stdout ("" : nothing at all)
    const char* err;  // the start of stderr ("" : nothing at all)
  };
  const std::vector<Row> rows = {
      {{"--help"}, kFinished, "usage: mailmigrate-run ", ""},
      {{"-h"}, kFinished, "usage: mailmigrate-run ", ""},
      {{"--help", "--bogus"}, kFinished, "usage: mailmigrate-run ", ""},
      {{"--version"}, kFinished, "mailmigrate-run " MAILMIGRATE_VERSION "\n", ""},
      {{"-V"}, kFinished, "mailmigrate-run " MAILMIGRATE_VERSION "\n", ""},
      {{}, kUsage, "", "mailmigrate-run: no account given"},
      {{"-v"}, kUsage, "", "mailmigrate-run: no account given"},
      {{"-x"}, kUsage, "", "mailmigrate-run: unknown option '-x'"},
      {{"--bogus", "acct"}, kUsage, "", "mailmigrate-run: unknown option '--bogus'"},
      {{"-vx", "acct"}, kUsage, "", "mailmigrate-run: option '-v' takes no value"},
      {{"--all", "acct"}, kUsage, "", "mailmigrate-run: --all takes no account"},
      {{"acct", "other"}, kUsage, "", "mailmigrate-run: one account only"},
      {{"--all", "--all"}, kUsage, "", "mailmigrate-run: option '--all' given twice"},
      {{"--all", "--jobs", "0"}, kUsage, "", "mailmigrate-run: option '--jobs' needs a number"},
      {{"--all", "--jobs=65"}, kUsage, "", "mailmigrate-run: option '--jobs' needs a number"},
      {{"--all", "-j", "x"}, kUsage, "", "mailmigrate-run: option '-j' needs a number"},
      {{"--all", "--jobs"}, kUsage, "", "mailmigrate-run: option '--jobs' needs a number"},
      {{"--root"}, kUsage, "", "mailmigrate-run: option '--root' needs a folder"},
      {{"--root=", "acct"}, kUsage, "", "mailmigrate-run: option '--root' needs a folder"},
      {{"--json=yes", "--all"}, kUsage, "", "mailmigrate-run: option '--json' takes no value"},
      {{"--set-aside", "--all"}, kUsage, "", "mailmigrate-run: --set-aside takes one account"},
      {{"--check", "--set-aside", "acct"}, kUsage, "", "mailmigrate-run: option '--set-aside'"},
      {{"--self-test", "acct"}, kUsage, "", "mailmigrate-run: --self-test takes no account"},
      {{"--self-test", "--all"}, kUsage, "", "mailmigrate-run: --self-test takes no account"},
      {{"--keep", "acct"}, kUsage, "", "mailmigrate-run: --keep goes with --self-test only"},
      {{"--check", "--root=ROOT", "--all", "-j2"}, kFinished, "0 accounts checked: ", ""},
      {{"--check", "--root", "ROOT", "--all", "--jobs=3", "--json"},
       kFinished,
       R"({"summary":true,"check":true,"accounts":0,)",
       ""},
      {{"--check", "-j", "4", "--root", "ROOT", "--all", "-v"},
       kFinished,
       "0 accounts checked: ",
       ""},
      // After "--" a leading '-' is part of an account name.
      {{"--check", "--root", "ROOT", "--", "-v"},
       kNeedsPerson,
       "-v  listed 0  distinct 0  in mail.004 0  would write 0  unreadable 0  mail.003 stays  "
       "account-missing  needs a person  ",
       ""},
      {{"--check", "--root", "ROOT/missing", "--all"},
       kCannotRun,
       "",
       "mailmigrate-run: not a folder: "},
  };
  for (const Row& row : rows) {
    std::vector<std::string> arguments;
    std::string shown;
    for (std::string argument : row.arguments) {
      for (size_t at; (at = argument.find("ROOT")) != std::string::npos;) {
        argument.replace(at, 4, root.Path().string());
      }
      arguments.push_back(argument);
      shown += " '" + argument + "'";
    }
    SCOPED_TRACE(shown);
    const ChildResult run = RunProgram(MM_HOST_PATH, arguments);
    EXPECT_EQ(run.exit_code, row.status);
    if (*row.out == '\0') {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out.rfind(row.out, 0), 0u) << run.out;
    }
    if (*row.err == '\0') {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.rfind(row.err, 0), 0u) << run.err;
      EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
    }
  }
}

// The library below a folder the ANSI code page (1252 here) cannot spell,
// once at a short and once at a long path (past MAX_PATH), migrates an
// account whose folder is named in UTF-8 and that the library is given in
// the ANSI code page ("J\xFCrgen").
TEST(MailmigrateRunSingleAccount, MigratesBelowAFolderTheAnsiCodePageCannotSpell) {
  TempFolder base;
  const std::string outside = "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE7\x94\xA8\xE6\x88\xB7";
  const std::string account = "J\xC3\xBCrgen";
  for (const bool longPath : {false, true}) {
    SCOPED_TRACE(longPath ? "long path" : "short path");
    fs::path root = base.Path() / (longPath ? "long" : "short") / outside;
    for (int n = 0; longPath && n < 8; ++n) root /= std::string(40, static_cast<char>('a' + n));
    ASSERT_EQ(root.string().size() > 300, longPath);
    const fs::path folder = root / "mail" / account;
    fs::create_directories(root / "mail");
    fs::copy_file(MM_TEMPLATE_PATH, root / "mail" / "mail.004");
    WriteAccountStore(folder / "mail.003", 3, "jurgen");
    const ChildResult run = RunProgram(MM_HOST_PATH, {"--root", root.string(), account});
    EXPECT_EQ(run.exit_code, kFinished) << run.out << run.err;
    EXPECT_EQ(run.out.rfind(account + "  3 written  finished  ", 0), 0u) << run.out << run.err;
    EXPECT_FALSE(fs::exists(folder / "mail.003"));
    EXPECT_EQ(UidlsOf(folder / "mail.004"), ExpectedUidls("jurgen", 3));
    EXPECT_NE(ReadFile(folder / "mailmigrate.json").find("\"account\":\"" + account + "\""),
              std::string::npos);
  }
}

// One account that cannot be migrated as named needs a person, says why,
// and leaves no record (nor anything else) behind.
TEST(MailmigrateRunSingleAccount, ANameThatCannotBeMigratedNeedsAPerson) {
  TempFolder root;
  fs::create_directories(root.Path() / "mail" / "outside");
  fs::create_directories(root.Path() / "x");
  // A folder whose name the ANSI code page (1252 here) cannot spell, and one
  // that is no UTF-8: neither has a name the library could be given.
  const std::string lodz = "\xC5\x81\xC3\xB3\x64\xC5\xBA";
  WriteAccountStore(root.Path() / "mail" / lodz / "mail.003", 2, "lodz");
  WriteAccountStore(root.Path() / "mail" / "caf\xE9" / "mail.003", 2, "cafe");
  fs::copy_file(MM_TEMPLATE_PATH, root.Path() / "mail" / "mail.004");
  struct Row {
    std::string account;
    const char* reason;
  };
  const std::vector<Row> rows = {
      {"../x", "account-refused"},   {"", "account-refused"},   {"a/b", "account-refused"},
      {"nobody", "account-missing"}, {lodz, "account-refused"}, {"caf\xE9", "account-refused"},
  };
  const auto before = SnapshotTree(root.Path());
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.account + "'");
    for (const bool json : {false, true}) {
      std::vector<std::string> arguments = {"--root", root.Path().string()};
      if (json) arguments.push_back("--json");
      arguments.push_back("--");
      arguments.push_back(row.account);
      const ChildResult run = RunProgram(MM_HOST_PATH, arguments);
      EXPECT_EQ(run.exit_code, kNeedsPerson) << run.err;
      EXPECT_EQ(run.err, "");
      const std::vector<std::string> lines = SplitLines(run.out);
      ASSERT_EQ(lines.size(), 1u) << run.out;
      if (json) {
        EXPECT_NE(lines[0].find(std::string("\"reason\":\"") + row.reason +
                                "\",\"retryable\":false,\"needs_person\":true,\"detail\":\""),
                  std::string::npos)
            << lines[0];
      } else {
        const std::vector<std::string> columns = Columns(lines[0]);
        ASSERT_GE(columns.size(), 7u) << lines[0];
        EXPECT_EQ(columns[1], "0 written") << lines[0];
        EXPECT_EQ(columns[2], "-") << lines[0];
        EXPECT_EQ(columns[3], row.reason) << lines[0];
        EXPECT_EQ(columns[4], "needs a person") << lines[0];
      }
    }
  }
  EXPECT_EQ(SnapshotTree(root.Path()), before);
}

// The program running with its standard output on a pipe, read as it comes.
class CRunningProgram {
 public:
  explicit CRunningProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {MM_HOST_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&m_pid, MM_HOST_PATH, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    m_out = out[0];
  }
  ~CRunningProgram() {
    if (m_pid > 0 && !m_ended) {
      kill(m_pid, SIGKILL);
      Wait();
    }
    if (m_out >= 0) close(m_out);
  }
  CRunningProgram(const CRunningProgram&) = delete;
  CRunningProgram& operator=(const CRunningProgram&) = delete;

  // The next line of its output (without its end); empty when none comes
  // within a minute or the output ends first.
  std::string ReadLine() {
    for (;;) {
      const size_t end = m_buffer.find('\n');
      if (end != std::string::npos) {
        std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return line;
      }
      pollfd ready = {m_out, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) return std::string();
      char chunk[4096];
      const ssize_t got = read(m_out, chunk, sizeof(chunk));
      if (got <= 0) return std::string();
      m_buffer.append(chunk, static_cast<size_t>(got));
    }
  }
  // True while the program has not ended.
  bool Running() {
    if (m_ended) return false;
    int status = 0;
    return waitpid(m_pid, &status, WNOHANG) == 0;
  }
  void Signal(int signalNumber) { kill(m_pid, signalNumber); }
  // Every line it prints until it ends, then its exit status (-signal when a
  // signal ended it).
  int Finish(std::vector<std::string>& lines) {
    for (std::string line; !(line = ReadLine()).empty();) lines.push_back(line);
    return Wait();
  }

 private:
  int Wait() {
    int status = 0;
    m_ended = true;
    if (waitpid(m_pid, &status, 0) != m_pid) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  pid_t m_pid = -1;
  int m_out = -1;
  bool m_ended = false;
  std::string m_buffer;
};

// A mail folder whose second account takes long enough (many thousands of
// messages) for the test to act while it runs, one account at a time.
class LongRunTest : public ::testing::Test {
 protected:
  // The stores are written once, and copied for each test.
  static void SetUpTestSuite() {
    s_stores = new TempFolder;
    for (const auto& [name, messages] : kAccounts) {
      WriteAccountStore(s_stores->Path() / name / "mail.003", messages, name);
    }
  }
  static void TearDownTestSuite() {
    delete s_stores;
    s_stores = nullptr;
  }
  void SetUp() override {
    fs::create_directories(Mail());
    fs::copy_file(MM_TEMPLATE_PATH, Mail() / "mail.004");
    fs::copy(s_stores->Path(), Mail(), fs::copy_options::recursive);
  }
  fs::path Mail() const { return m_root.Path() / "mail"; }
  fs::path Link() const { return m_root.Path() / fs::path(MM_LIBRARY_PATH).filename(); }
  std::vector<std::string> Arguments() const {
    return {"--root", m_root.Path().string(), "--all", "--jobs", "1"};
  }
  // The line of one account may come before the next one starts: a stop is
  // asked once the long account has made its new store.
  void WaitUntilTheLongAccountRuns() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(Mail() / "b-long" / "mail.004") &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Every account holds each of its messages once and its mail.003 is gone.
  void ExpectEveryAccountFinished() const {
    for (const auto& [name, messages] : kAccounts) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(fs::exists(Mail() / name / "mail.003"));
      EXPECT_EQ(UidlsOf(Mail() / name / "mail.004"), ExpectedUidls(name, messages));
    }
  }

  static inline const std::vector<std::pair<std::string, uint32_t>> kAccounts = {
      {"a-first", 3}, {"b-long", 6000}, {"c-third", 4}, {"d-last", 5}};
  static inline TempFolder* s_stores = nullptr;
  TempFolder m_root;
};

TEST_F(LongRunTest, EachAccountsLineComesAsSoonAsItIsDone) {
  CRunningProgram program(Arguments());
  const std::string first = program.ReadLine();
  EXPECT_EQ(Columns(first).at(0), "a-first") << first;
  // The long account is still on its way: the line came before the run ended.
  EXPECT_TRUE(program.Running());
  EXPECT_TRUE(fs::exists(Mail() / "b-long" / "mail.003"));
  std::vector<std::string> rest;
  EXPECT_NE(program.Finish(rest), kCannotRun);
  ASSERT_EQ(rest.size(), 4u);
  EXPECT_EQ(Columns(rest[0]).at(0), "b-long");
  EXPECT_EQ(rest[3].rfind("4 accounts: ", 0), 0u) << rest[3];
  ExpectEveryAccountFinished();
}

// SIGINT while the long account runs: it finishes, no other account starts,
// the summary tells which did not run, and the next run finishes them.
TEST_F(LongRunTest, SigintStartsNoFurtherAccountAndTheNextRunFinishes) {
  CRunningProgram program(Arguments());
  EXPECT_EQ(Columns(program.ReadLine()).at(0), "a-first");
  WaitUntilTheLongAccountRuns();
  program.Signal(SIGINT);
  std::vector<std::string> lines;
  EXPECT_EQ(program.Finish(lines), kRerun);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Columns(lines[0]).at(0), "b-long");
  EXPECT_EQ(Columns(lines[0]).at(4), "done") << lines[0];
  for (size_t i = 1; i < 3; ++i) {
    const std::vector<std::string> columns = Columns(lines[i]);
    EXPECT_EQ(columns.at(1), "0 written") << lines[i];
    EXPECT_EQ(columns.at(3), "not-run") << lines[i];
    EXPECT_EQ(columns.at(4), "rerun") << lines[i];
  }
  EXPECT_EQ(lines[3].rfind("4 accounts: 2 finished, 2 to rerun (2 not run), 0 need a person; ", 0),
            0u)
      << lines[3];
  EXPECT_TRUE(fs::exists(Mail() / "c-third" / "mail.003"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));

  const ChildResult again = RunProgram(MM_HOST_PATH, Arguments());
  EXPECT_EQ(again.exit_code, kFinished) << again.out;
  EXPECT_EQ(SplitLines(again.out).size(), 3u) << again.out;
  ExpectEveryAccountFinished();
}

// A second SIGINT ends the program at once, as a kill does.
TEST_F(LongRunTest, ASecondSigintEndsTheProgramAtOnce) {
  CRunningProgram program(Arguments());
  EXPECT_EQ(Columns(program.ReadLine()).at(0), "a-first");
  WaitUntilTheLongAccountRuns();
  program.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  program.Signal(SIGINT);
  std::vector<std::string> lines;
  EXPECT_EQ(program.Finish(lines), -SIGINT);
  EXPECT_TRUE(fs::exists(Mail() / "c-third" / "mail.003"));
}

// SIGKILL while the long account runs leaves the library link behind; the
// next run takes it as it is, finishes every account and removes it.
TEST_F(LongRunTest, TheNextRunAfterAKillReusesTheLinkAndFinishes) {
  {
    CRunningProgram program(Arguments());
    EXPECT_EQ(Columns(program.ReadLine()).at(0), "a-first");
    program.Signal(SIGKILL);
    std::vector<std::string> lines;
    EXPECT_EQ(program.Finish(lines), -SIGKILL);
  }
  ASSERT_TRUE(fs::is_symlink(Link()));
  EXPECT_TRUE(fs::exists(Mail() / "b-long" / "mail.003"));
  const ChildResult again = RunProgram(MM_HOST_PATH, Arguments());
  EXPECT_NE(again.exit_code, kCannotRun) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(SplitLines(again.out).size(), 4u) << again.out;
  ExpectEveryAccountFinished();
  EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
}

// What is at the link's place before a run: the run goes on, or stops with
// one line on stderr and status 1, leaving what it must not replace.
TEST(MailmigrateRunLibraryLink, ReplacesAStaleLinkAndKeepsAnythingElse) {
  struct Row {
    const char* what;
    std::function<void(const fs::path& link)> place;
    int status;
    bool removed;  // nothing at the link's place afterwards
  };
  const std::vector<Row> rows = {
      {"nothing", [](const fs::path&) {}, kFinished, true},
      {"a link to the library",
       [](const fs::path& link) { fs::create_symlink(MM_LIBRARY_PATH, link); }, kFinished, true},
      {"a link to nothing",
       [](const fs::path& link) { fs::create_symlink("/nonexistent/lib.so", link); }, kFinished,
       true},
      {"a link to another file",
       [](const fs::path& link) { fs::create_symlink(MM_TEMPLATE_PATH, link); }, kFinished, true},
      {"a file", [](const fs::path& link) { WriteFile(link, "someone else's file"); }, kCannotRun,
       false},
      {"a folder", [](const fs::path& link) { fs::create_directories(link); }, kCannotRun, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder root;
    fs::create_directories(root.Path() / "mail");
    fs::copy_file(MM_TEMPLATE_PATH, root.Path() / "mail" / "mail.004");
    const fs::path link = root.Path() / fs::path(MM_LIBRARY_PATH).filename();
    row.place(link);
    const ChildResult run = RunProgram(MM_HOST_PATH, {"--root", root.Path().string(), "--all"});
    EXPECT_EQ(run.exit_code, row.status) << run.err;
    if (row.status == kCannotRun) {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
      EXPECT_NE(run.err.find(" is in the way"), std::string::npos) << run.err;
    }
    EXPECT_EQ(!fs::exists(fs::symlink_status(link)), row.removed);
  }
}

// --root naming the library's own folder, however spelt, loads the library
// as it is (a link would find the library itself in its way): the account,
// which is not there, is told as missing, and the library stays where it is.
TEST(MailmigrateRunLibraryLink, TheLibrarysOwnFolderAsRootTakesTheLibraryAsItIs) {
  const fs::path folder = fs::path(MM_LIBRARY_PATH).parent_path();
  for (const std::string& root :
       {folder.string(), folder.string() + "/", (folder / ".").string()}) {
    SCOPED_TRACE(root);
    const ChildResult run = RunProgram(MM_HOST_PATH, {"--root", root, "no-such-account"});
    EXPECT_EQ(run.exit_code, kNeedsPerson) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Columns(run.out).at(3), "account-missing") << run.out;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(MM_LIBRARY_PATH)));
  }
}

// An account whose record cannot be written (its place is a folder): the
// program cannot tell how the call ended, and a person must look.
TEST(MailmigrateRunRecord, AnAccountWithoutItsRecordNeedsAPerson) {
  TempFolder root;
  fs::create_directories(root.Path() / "mail" / "acct" / "mailmigrate.json");
  fs::copy_file(MM_TEMPLATE_PATH, root.Path() / "mail" / "mail.004");
  WriteAccountStore(root.Path() / "mail" / "acct" / "mail.003", 3, "acct");
  const ChildResult run = RunProgram(MM_HOST_PATH, {"--root", root.Path().string(), "acct"});
  EXPECT_EQ(run.exit_code, kNeedsPerson) << run.err;
  const std::vector<std::string> columns = Columns(run.out);
  ASSERT_GE(columns.size(), 6u) << run.out;
  EXPECT_EQ(columns[3], "no-record") << run.out;
  EXPECT_EQ(columns[4], "needs a person") << run.out;
}

// A root without the template: the program says so once, up front.
TEST(MailmigrateRunRecord, ARootWithoutTheTemplateIsToldOnceUpFront) {
  TempFolder root;
  fs::create_directories(root.Path() / "mail" / "acct");
  WriteFile(root.Path() / "mail" / "acct" / "mail.003", "x");
  fs::create_directories(root.Path() / "mail" / "other");
  WriteFile(root.Path() / "mail" / "other" / "mail.003", "x");
  const ChildResult run =
      RunProgram(MM_HOST_PATH, {"--root", root.Path().string(), "--all", "--check"});
  EXPECT_NE(run.exit_code, kFinished);
  ASSERT_EQ(SplitLines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.rfind("mailmigrate-run: no template ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("(template-missing)"), std::string::npos) << run.err;
  EXPECT_EQ(SplitLines(run.out).size(), 3u) << run.out;
}

// The JSON lines are UTF-8 JSON whatever the folder names: one the ANSI code
// page (1252 here) holds ("caf\xC3\xA9", given to the library as "caf\xE9")
// and one it does not ("\xC5\x81\xC3\xB3\x64\xC5\xBA", refused) come out as
// the folders spell them.
TEST(MailmigrateRunJson, LinesParseAsUtf8JsonWithANonAsciiFolderName) {
  const std::string node = FindProgram("node");
  if (node.empty()) GTEST_SKIP() << "node is not installed";
  TempFolder root;
  fs::create_directories(root.Path() / "mail");
  fs::copy_file(MM_TEMPLATE_PATH, root.Path() / "mail" / "mail.004");
  WriteAccountStore(root.Path() / "mail" / "caf\xC3\xA9" / "mail.003", 2, "cafe");
  WriteAccountStore(root.Path() / "mail" / "\xC5\x81\xC3\xB3\x64\xC5\xBA" / "mail.003", 2, "lodz");
  WriteAccountStore(root.Path() / "mail" / "plain" / "mail.003", 2, "plain");
  WriteFile(root.Path() / "mail" / "d\"q\\uote" / "mail.003", "not a database");
  TempFolder scratch;
  // The check first: the run that follows finishes two of the accounts.
  for (const char* mode : {"--check", ""}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> arguments = {"--root", root.Path().string(), "--all", "--json"};
    if (*mode != '\0') arguments.push_back(mode);
    const ChildResult run = RunProgram(MM_HOST_PATH, arguments);
    EXPECT_NE(run.exit_code, kCannotRun) << run.err;
    WriteFile(scratch.Path() / "lines.jsonl", run.out);
    const ChildResult parsed = RunProgram(
        node, {"-e",
               "const fs = require('fs');"
               "const text = new TextDecoder('utf-8', {fatal: true})"
               "  .decode(fs.readFileSync(process.argv[1]));"
               "for (const line of text.split('\\n').filter(l => l))"
               "  { const o = JSON.parse(line); console.log(o.summary ? 'summary' : o.account); }",
               (scratch.Path() / "lines.jsonl").string()});
    EXPECT_EQ(parsed.exit_code, 0) << parsed.err << run.out;
    std::vector<std::string> names = SplitLines(parsed.out);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"caf\xC3\xA9", "d\"q\\uote", "plain", "summary",
                                               "\xC5\x81\xC3\xB3\x64\xC5\xBA"}))
        << run.out;
  }
}

}  // namespace
