// The mkstore command: its arguments reach the store, and bad ones are
// refused without writing anything.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/jetwriter/ReadBack.h"

namespace jetwriter_test {
namespace {

// Runs mkstore through the shell and returns its exit status. `args` is pasted into the command
// line as it is, so callers put single quotes around paths themselves.
int RunMkstore(const std::string& args) {
  const std::string command = std::string("'") + MKSTORE_PATH + "' " + args + " >/dev/null 2>&1";
  // The test runs no thread of its own.
  const int status = std::system(command.c_str());  // NOLINT(concurrency-mt-unsafe)
  // -1 stands for a shell that did not exit normally; it equals neither the 0 nor the 2 that the
  // tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct CommandCase {
  const char* name;
  const char* args;        // after OUT
  const char* check_args;  // check_store.mjs password arguments
};

class MkstoreCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(MkstoreCommandTest, WritesTheStoreItWasAskedFor) {
  const std::string missing = ReaderMissing(Reader::kMdbReader);
  if (!missing.empty()) GTEST_SKIP() << missing;
  TempFolder dir;
  const std::string out = dir.File("mail.003");
  ASSERT_EQ(RunMkstore("'" + out + "' " + GetParam().args), 0);
  std::vector<std::string> args = {out, "mdb-reader"};
  std::string check = GetParam().check_args;
  // Splits at single spaces until nothing is left: "--password s3cret" adds two arguments, and an
  // empty string adds none, so the script then runs without any password argument.
  for (size_t at = 0; !check.empty();) {
    at = check.find(' ');
    args.push_back(check.substr(0, at));
    check = at == std::string::npos ? "" : check.substr(at + 1);
  }
  std::string output;
  EXPECT_TRUE(RunNodeScript("check_store.mjs", args, &output)) << output;
  // The leading space keeps a count such as 17 from passing as 7.
  EXPECT_NE(output.find(" 7 rows read"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MkstoreCommandTest,
    ::testing::Values(
        CommandCase{"default_password", "--messages 7", ""},
        CommandCase{"no_password", "--messages 7 --seed 9 --no-password", "--no-password"},
        CommandCase{"given_password", "--password s3cret --messages 7", "--password s3cret"},
        CommandCase{"small_sources", "--messages 7 --source-size small", ""}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// All cases share one folder and one output name, so a file left behind by one case also fails
// those after it. The first case has no output path at all; the others add one bad or incomplete
// argument, a contradiction or a second path.
TEST(MkstoreCommand, RefusesBadArgumentsAndWritesNothing) {
  TempFolder dir;
  const std::string out = "'" + dir.File("mail.003") + "'";
  for (const std::string& args :
       {std::string(""), out + " --messages", out + " --messages 12x", out + " --messages -1",
        out + " --seed", out + " --source-size", out + " --source-size huge", out + " --password",
        out + " --password p --no-password", out + " --unknown", out + " other.mdb"}) {
    EXPECT_EQ(RunMkstore(args), 2) << args;
    EXPECT_TRUE(ReadFile(dir.File("mail.003")).empty()) << args;
  }
}

}  // namespace
}  // namespace jetwriter_test
