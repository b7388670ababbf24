// mailmigrate-run --self-test as a user runs it: the program finds the
// library and the template installed beside it, works in a folder of its own
// below TMPDIR and removes it. With the built library every check passes; an
// installation that lacks a piece, or whose template is no store, fails with
// the check that says so and a failing verdict.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/ChildProcess.h"
#include "tests/common/TempFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFinished = 0;
constexpr int kCannotRun = 1;
constexpr int kNeedsPerson = 4;

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// The child programs make their temporary folders in a folder of the test's
// own, so that what they leave can be seen.
class SelfTestRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): one thread
    m_hadTmpdir = old != nullptr;
    if (m_hadTmpdir) m_oldTmpdir = old;
    fs::create_directories(Tmp());
    setenv("TMPDIR", Tmp().c_str(), 1);  // NOLINT(concurrency-mt-unsafe): one thread
  }
  void TearDown() override {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread
    m_hadTmpdir ? setenv("TMPDIR", m_oldTmpdir.c_str(), 1) : unsetenv("TMPDIR");
  }

  // The self-test of `program`; its lines checked for the form every run
  // has: the title, check lines and notes, the verdict last.
  ChildResult Run(const std::string& program, const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = {"--self-test"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ChildResult run = RunProgram(program, arguments);
    const std::vector<std::string> lines = SplitLines(run.out);
    EXPECT_GE(lines.size(), 2u) << run.out;
    if (lines.size() < 2) return run;
    EXPECT_EQ(lines.front(), "mailmigrate-run " MAILMIGRATE_VERSION " self-test");
    EXPECT_TRUE(StartsWith(lines.back(), "verdict: ")) << run.out;
    for (size_t n = 1; n + 1 < lines.size(); ++n) {
      EXPECT_TRUE(StartsWith(lines[n], "ok      ") || StartsWith(lines[n], "FAILED  ") ||
                  StartsWith(lines[n], "        "))
          << lines[n];
    }
    EXPECT_EQ(run.err, "");
    return run;
  }

  // The children's TMPDIR.
  fs::path Tmp() const { return m_folder.Path() / "tmp"; }
  // What the runs left there.
  std::vector<fs::path> Left() const {
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(Tmp())) left.push_back(entry.path());
    return left;
  }

  TempFolder m_folder;

 private:
  bool m_hadTmpdir = false;
  std::string m_oldTmpdir;
};

TEST_F(SelfTestRun, PassesWithTheBuiltLibraryAndRemovesItsFolder) {
  const ChildResult run = Run(MM_HOST_PATH);
  EXPECT_EQ(run.exit_code, kFinished) << run.out;
  EXPECT_EQ(run.out.find("FAILED"), std::string::npos) << run.out;
  EXPECT_TRUE(StartsWith(SplitLines(run.out).back(), "verdict: passed: ")) << run.out;
  // Every shape and every call has its line.
  for (const char* line :
       {"ok      first run: convert wrote 14 messages\n",
        "ok      first run: mail.004 holds the 14 messages, each once, every column exact",
        "ok      first run: NULL and empty UIDLs: ", "ok      first run: exact copies: ",
        "ok      first run: one UIDL carried by several messages: ",
        "ok      first run: long memos", "ok      first run: text outside the ANSI code page",
        "ok      first run: text in the ANSI code page 1252, its source as those bytes (é ",
        "ok      second run: convert wrote 0 messages\n",
        "ok      run after mail.003 came back: convert wrote 0 messages\n",
        "ok      after mail.003 came back: mail.004 holds the 14 messages, each once",
        "ok      ADO: ", "ok      Jet provider: "}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(Left().empty());
}

TEST_F(SelfTestRun, KeepLeavesTheMigratedAccount) {
  const ChildResult run = Run(MM_HOST_PATH, {"--keep"});
  EXPECT_EQ(run.exit_code, kFinished) << run.out;
  const std::vector<fs::path> left = Left();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(run.out.find("the folder is kept: " + left[0].string()), std::string::npos) << run.out;
  const fs::path account = left[0] / "mail" / "selftest";
  EXPECT_TRUE(fs::is_regular_file(account / "mail.004"));
  EXPECT_TRUE(fs::is_regular_file(account / "mailmigrate.json"));
  EXPECT_FALSE(fs::exists(account / "mail.003"));
}

// An installation laid out as the packages lay it out (bin/ beside lib/),
// each row lacking or spoiling one piece.
TEST_F(SelfTestRun, AnInstallationThatCannotMigrateFailsClearly) {
  enum class Piece { kMissing, kBuilt, kNoFileOfItsKind };
  struct Case {
    const char* name;
    Piece library;
    Piece templateStore;
    int status;
    std::vector<const char*> lines;  // each must be in the output
    const char* verdict;             // the start of the last line
  };
  const std::vector<Case> cases = {
      {"no library",
       Piece::kMissing,
       Piece::kBuilt,
       kCannotRun,
       {},
       "verdict: cannot run: cannot find "},
      {"a library that is no library",
       Piece::kNoFileOfItsKind,
       Piece::kBuilt,
       kCannotRun,
       {"FAILED  the library copy loads\n"},
       "verdict: cannot run: "},
      {"no template",
       Piece::kBuilt,
       Piece::kMissing,
       kNeedsPerson,
       {"FAILED  template ", "(template-missing)", "FAILED  migration not tried: no template\n"},
       "verdict: FAILED: 2 of "},
      {"a template that is no store",
       Piece::kBuilt,
       Piece::kNoFileOfItsKind,
       kNeedsPerson,
       {"FAILED  first run: convert wrote 0 messages\n", "reason new-store-not-sqlite",
        "FAILED  first run: mail.004 holds the 14 messages"},
       "verdict: FAILED: "},
  };
  const std::string libraryName = fs::path(MM_LIBRARY_PATH).filename().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path install = m_folder.Path() / c.name;
    fs::create_directories(install / "bin");
    fs::create_directories(install / "lib" / "mail");
    const fs::path program = install / "bin" / "mailmigrate-run";
    fs::copy_file(MM_HOST_PATH, program);
    const fs::path library = install / "lib" / libraryName;
    const fs::path templateStore = install / "lib" / "mail" / "mail.004";
    if (c.library == Piece::kBuilt) fs::copy_file(MM_LIBRARY_PATH, library);
    if (c.library == Piece::kNoFileOfItsKind) WriteFile(library, "not a shared library");
    if (c.templateStore == Piece::kBuilt) fs::copy_file(MM_TEMPLATE_PATH, templateStore);
    if (c.templateStore == Piece::kNoFileOfItsKind) WriteFile(templateStore, "not a store");

    const ChildResult run = Run(program.string());
    EXPECT_EQ(run.exit_code, c.status) << run.out;
    for (const char* line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << line;
    EXPECT_TRUE(StartsWith(SplitLines(run.out).back(), c.verdict)) << run.out;
    EXPECT_TRUE(Left().empty()) << "the temporary folder is removed after a failure too";
  }
}

}  // namespace
