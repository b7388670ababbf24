// jetdump --batch: one summary line per file of the list, and an exit status
// that fails when the list or any file it names could not be read, after
// every file was tried.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/ChildProcess.h"
#include "tests/common/TempFolder.h"
#include "tools/jetwriter/LegacyStore.h"

namespace {

TEST(JetdumpBatch, ExitStatusFailsWhenAnyFileOfTheListFails) {
  TempFolder folder;
  jetwriter::LegacyStoreOptions options;
  options.messages = 3;
  options.password.clear();
  std::string error;
  ASSERT_TRUE(jetwriter::WriteLegacyStore(folder.File("good.mdb"), options, &error)) << error;
  WriteFile(folder.File("text.mdb"), "not a Jet database");
  const std::string good = folder.File("good.mdb");
  const std::string text = folder.File("text.mdb");
  const std::string missing = folder.File("missing.mdb");

  struct Case {
    const char* name;
    std::vector<std::string> files;  // the list's lines
    int exitCode;
  };
  const Case cases[] = {
      {"every file read", {good, "", good}, 0},
      {"an empty list", {}, 0},
      {"a file that is no database", {good, text, good}, 1},
      {"a missing file", {missing}, 1},
      {"the failure first", {text, good}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string list;
    for (const std::string& file : c.files) list += file + "\n";
    WriteFile(folder.File("list.txt"), list);
    const ChildResult run = RunChild({JETDUMP_PATH, "--batch", folder.File("list.txt")}, 60);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exit_code, c.exitCode) << run.err;
    EXPECT_EQ(run.err, "");
    // Every named file was tried: one summary line each.
    std::vector<std::string> named;
    for (const std::string& file : c.files) {
      if (!file.empty()) named.push_back(file);
    }
    const std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), named.size()) << run.out;
    for (size_t i = 0; i < lines.size(); ++i) {
      const bool ok = named[i] == good;
      EXPECT_EQ(lines[i].find("{\"file\":\"" + named[i] + "\",\"result\":\"" +
                              (ok ? std::string("ok") : std::string("0x8"))),
                0u)
          << lines[i];
    }
  }
}

TEST(JetdumpBatch, AListThatCannotBeReadFails) {
  TempFolder folder;
  const ChildResult run = RunChild({JETDUMP_PATH, "--batch", folder.File("no-list.txt")}, 60);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "jetdump: cannot read " + folder.File("no-list.txt") + "\n");
}

}  // namespace
