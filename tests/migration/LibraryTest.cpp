// The built library and host program from the outside: what the library
// exports, the template it comes with, and migrations run through
// mailmigrate-run --root and through dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mailmigrate.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kLibrary = MM_LIBRARY_PATH;
const fs::path kTemplate = MM_TEMPLATE_PATH;
const std::string kHost = MM_HOST_PATH;

TEST(Library, ExportsConvertAndNothingElse) {
  const std::string nm = MM_NM_PATH;
  if (nm.empty() || !fs::exists(nm)) GTEST_SKIP() << "no nm";
  const ChildResult listing = RunProgram(nm, {"-D", "--defined-only", kLibrary.string()});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  std::set<std::string> names;
  std::istringstream lines(listing.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, last;
    while (words >> word) last = word;
    if (!last.empty()) names.insert(last);
  }
  EXPECT_EQ(names, std::set<std::string>{"convert"}) << listing.out;
}

TEST(Library, ComesWithAnEmptyTemplateOfTheMessageTable) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(kTemplate.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> columns;
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name, type, pk FROM pragma_table_info('t_emails')", -1,
                               &statement, nullptr),
            SQLITE_OK);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string column = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    column += std::string(" ") + reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    if (sqlite3_column_int(statement, 2) != 0) column += " key";
    columns.push_back(column);
  }
  sqlite3_finalize(statement);
  int rows = -1;
  sqlite3_exec(
      db, "SELECT count(*) FROM t_emails",
      [](void* count, int, char** values, char**) {
        *static_cast<int*>(count) = std::stoi(values[0]);
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(db);

  const std::vector<std::string> expected = {
      "f_id INTEGER key", "f_uidl TEXT",        "f_subject TEXT",    "f_from TEXT",
      "f_to TEXT",        "f_cc TEXT",          "f_bcc TEXT",        "f_date INTEGER",
      "f_size INTEGER",   "f_folderid INTEGER", "f_read INTEGER",    "f_attachmentcount INTEGER",
      "f_history TEXT",   "f_tag TEXT",         "f_hasbody INTEGER", "f_deleted INTEGER",
      "f_mimetext BLOB"};
  EXPECT_EQ(columns, expected);
  EXPECT_EQ(rows, 0);
}

// A root folder DIR as mailmigrate-run --root DIR expects it: the template at
// DIR/mail/mail.004 and an empty account folder DIR/mail/acct/.
class HostProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Root() / "mail" / "acct");
    fs::copy_file(kTemplate, Root() / "mail" / "mail.004");
  }
  const fs::path& Root() const { return m_root.Path(); }
  fs::path Link() const { return Root() / kLibrary.filename(); }

  TempFolder m_root;
};

TEST_F(HostProgramTest, MigratesTheAccountBelowTheRootFolder) {
  const ChildResult run = RunProgram(kHost, {"--root", Root().string(), "acct"});
  EXPECT_EQ(run.out.rfind("acct  0 written  ", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(Root() / "mail" / "acct" / "mail.004"), ReadFile(kTemplate));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
  // The installed library's own mail folder is not where this account went.
  EXPECT_FALSE(fs::exists(kLibrary.parent_path() / "mail" / "acct"));
}

TEST_F(HostProgramTest, AcceptsARelativeRootFolder) {
  const fs::path cwd = fs::current_path();
  fs::current_path(Root().parent_path());
  const ChildResult run = RunProgram(kHost, {"--root", Root().filename().string(), "acct"});
  fs::current_path(cwd);
  EXPECT_EQ(run.out.rfind("acct  0 written  ", 0), 0u) << run.out << run.err;
  EXPECT_TRUE(fs::exists(Root() / "mail" / "acct" / "mail.004"));
}

TEST_F(HostProgramTest, AnAccountOutsideMailTouchesNothing) {
  fs::create_directories(Root() / "x");
  const auto before = SnapshotTree(Root());
  const ChildResult run = RunProgram(kHost, {"--root", Root().string(), "../x"});
  EXPECT_EQ(run.exit_code, 4) << run.err;  // a person must give another name
  EXPECT_EQ(run.out.rfind("../x  0 written  -  account-refused  needs a person  ", 0), 0u)
      << run.out;
  EXPECT_EQ(SnapshotTree(Root()), before);
}

// Bad command lines and roots the program cannot use: one line on stderr,
// nothing on stdout, a failing status, and the root as it was.
TEST_F(HostProgramTest, RefusesWhatItCannotRun) {
  WriteFile(Root() / "file", "a file");
  const std::string root = Root().string();
  const std::vector<std::vector<std::string>> commandLines = {
      {},
      {"--root"},
      {"--root", root},
      {"acct", "other"},
      {"--bogus", "acct"},
      {"--root", "", "acct"},
      {"--root", root, "--root", root, "acct"},
      {"--root", (Root() / "missing").string(), "acct"},
      {"--root", (Root() / "file").string(), "acct"},
  };
  const auto before = SnapshotTree(Root());
  for (const auto& arguments : commandLines) {
    std::string shown;
    for (const std::string& argument : arguments) shown += " '" + argument + "'";
    SCOPED_TRACE(shown);
    const ChildResult run = RunProgram(kHost, arguments);
    EXPECT_GT(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(SnapshotTree(Root()), before);
  }
}

TEST_F(HostProgramTest, NeverReplacesAFileWhereTheLinkWouldGo) {
  WriteFile(Link(), "someone else's file");
  const ChildResult run = RunProgram(kHost, {"--root", Root().string(), "acct"});
  EXPECT_GT(run.exit_code, 0);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(ReadFile(Link()), "someone else's file");
  EXPECT_FALSE(fs::exists(Root() / "mail" / "acct" / "mail.004"));
}

// Loaded in-process through a link, the library takes its paths from the
// link's folder, and a null account gives 0. The library stays loaded: it
// keeps its trace log for the life of the process.
TEST_F(HostProgramTest, LoadedThroughALinkMigratesBelowTheLinksFolder) {
  fs::create_symlink(kLibrary, Link());
  void* library = dlopen(Link().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();  // NOLINT(concurrency-mt-unsafe): one thread loads
  const auto convertFunction = reinterpret_cast<mailmigrate_convert_fn>(dlsym(library, "convert"));
  ASSERT_NE(convertFunction, nullptr);
  EXPECT_EQ(convertFunction(nullptr), 0);
  EXPECT_EQ(convertFunction("acct"), 0);
  EXPECT_EQ(ReadFile(Root() / "mail" / "acct" / "mail.004"), ReadFile(kTemplate));
}

}  // namespace
