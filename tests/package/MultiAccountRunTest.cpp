// mailmigrate-run --root DIR --all: every account folder of a mail folder,
// several at once, with its summary for people and for scripts, and its
// progress line on a terminal only.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/ChildProcess.h"
#include "tests/common/TempFolder.h"
#include "tests/package/AccountFolders.h"

namespace fs = std::filesystem;
using package_tests::ExpectedUidls;
using package_tests::UidlsOf;
using package_tests::WriteAccountStore;

namespace {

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
        ASSERT_EQ(RunProgram(MM_HOST_PATH, {"--root", m_root.Path().string(), account.name}).out,
                  std::to_string(account.messages) + "\n");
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
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempFolder m_root;
  TempFolder m_scratch;
};

TEST_F(MultiAccountRunTest, FourJobsMigrateEveryAccountOnceAndReportEachOnItsLine) {
  int status = 0;
  const std::vector<std::string> lines = RunAll({}, &status);
  EXPECT_EQ(status, 1);  // wrongpw is not finished
  ASSERT_EQ(lines.size(), Accounts().size() + 1);
  for (size_t i = 0; i < Accounts().size(); ++i) {
    const AccountCase& account = Accounts()[i];
    std::istringstream words(lines[i]);
    std::string name, written, writtenWord, legacy, state, seconds, unit;
    words >> name >> written >> writtenWord >> legacy >> state >> seconds >> unit;
    EXPECT_EQ(name, account.name) << lines[i];
    EXPECT_EQ(written, std::to_string(account.written)) << lines[i];
    EXPECT_EQ(writtenWord + " " + legacy, "written mail.003") << lines[i];
    EXPECT_EQ(state, account.gone ? "gone" : "kept") << lines[i];
    EXPECT_EQ(unit, "s") << lines[i];
  }
  EXPECT_EQ(lines.back().rfind("12 accounts, 11 finished, 1 to run again; 157 messages written", 0),
            0u)
      << lines.back();
  for (const std::string& line : lines) EXPECT_EQ(line.find('\r'), std::string::npos) << line;
  ExpectEveryMessageOnce();

  // Run again: only the account that did not finish is left, and it still cannot.
  const std::vector<std::string> again = RunAll({"--json"}, &status);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(
      again[0].rfind(R"({"account":"wrongpw","written":0,"mail003_gone":false,"seconds":)", 0), 0u)
      << again[0];
  ExpectEveryMessageOnce();

  fs::remove(Mail() / "wrongpw" / "mail.003");
  EXPECT_EQ(RunAll({"--json"}, &status), std::vector<std::string>());
  EXPECT_EQ(status, 0);
}

TEST_F(MultiAccountRunTest, JsonSummaryHasOneObjectPerAccount) {
  int status = 0;
  const std::vector<std::string> lines = RunAll({"--json"}, &status);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(lines.size(), Accounts().size());
  for (size_t i = 0; i < Accounts().size(); ++i) {
    const AccountCase& account = Accounts()[i];
    const std::string head =
        "{\"account\":\"" + account.name + "\",\"written\":" + std::to_string(account.written) +
        ",\"mail003_gone\":" + (account.gone ? "true" : "false") + ",\"seconds\":";
    EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
    EXPECT_EQ(lines[i].back(), '}') << lines[i];
  }
  ExpectEveryMessageOnce();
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

TEST_F(MultiAccountRunTest, TerminalShowsProgressWhileAPipeGetsTheSummaryAlone) {
  int status = 0;
  const std::string shown =
      RunOnTerminal({"--root", m_root.Path().string(), "--all", "--jobs", "4"}, &status);
  EXPECT_EQ(status, 1);
  // The last progress line counts every account and every message written.
  EXPECT_NE(shown.find("\r12/12 accounts  157 messages  "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" messages/s"), std::string::npos) << shown;
  EXPECT_NE(shown.find("12 accounts, 11 finished, 1 to run again"), std::string::npos) << shown;
  ExpectEveryMessageOnce();

  fs::remove(Mail() / "wrongpw" / "mail.003");
  const ChildResult piped = RunProgram(MM_HOST_PATH, {"--root", m_root.Path().string(), "--all"});
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.out.rfind("0 accounts, 0 finished, 0 to run again; 0 messages written in ", 0),
            0u)
      << piped.out;
  EXPECT_EQ(piped.out.find("accounts  "), std::string::npos) << piped.out;
}

TEST(MultiAccountRun, RefusesArgumentsThatDoNotFit) {
  const std::vector<std::vector<std::string>> refused = {
      {"--all", "acct"},        {"--jobs", "2", "acct"},   {"--json", "acct"},
      {"--all", "--jobs", "0"}, {"--all", "--jobs", "65"}, {"--all", "--jobs", "x"},
      {"--all", "--all"},       {"--version", "acct"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    const ChildResult result = RunProgram(MM_HOST_PATH, arguments);
    EXPECT_EQ(result.exit_code, 2) << arguments[0] << " " << arguments[1];
    EXPECT_EQ(result.out, "");
  }
  const ChildResult version = RunProgram(MM_HOST_PATH, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "mailmigrate-run " MAILMIGRATE_VERSION "\n");
}

}  // namespace
