// A full disk: the migration runs in a child process whose files may not grow past a limit
// (RLIMIT_FSIZE, with SIGXFSZ ignored, so writes past it fail as on a full disk), for limits
// from 0 upwards until a run fits. Every run exits normally with an honest count, loses
// nothing, leaves no temporary file, keeps the legacy store unless every message arrived, and
// a rerun without the limit completes the migration.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tests/common/GeneratedStore.h"
#include "tests/common/TempFolder.h"
#include "tests/endtoend/StoreFixture.h"
#include "tests/reliability/InProcessMigration.h"
#include "tests/reliability/StoredMessages.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

// Six rows with a UIDL-less row, a UIDL shared by two messages, a repeated row and an id gap.
constexpr uint64_t kSeed = 10579;
constexpr uint32_t kRows = 6;
// Steps of the limit: not a divisor of the page size, so limits fall inside pages too.
constexpr rlim_t kLimitStep = 3000;

// The count the migration returned in a child whose files cannot grow past `limit` bytes;
// -1 when the child did not exit normally.
int32_t MigrateWithFileSizeLimit(const fs::path& root, const std::string& account, rlim_t limit) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const rlimit fileSize{limit, limit};
    signal(SIGXFSZ, SIG_IGN);
    int32_t written = -1;
    if (setrlimit(RLIMIT_FSIZE, &fileSize) == 0) written = MigrateInProcess(root, account);
    const bool sent = write(channel[1], &written, sizeof(written)) == sizeof(written);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  int32_t written = -1;
  if (child < 0 || read(channel[0], &written, sizeof(written)) != sizeof(written)) written = -1;
  close(channel[0]);
  int status = 0;
  if (child > 0 &&
      (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    written = -1;
  }
  return written;
}

std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(FullDisk, EveryLimitLeavesAnHonestCountAndLosesNothing) {
  TempFolder originals;
  const fs::path original = originals.Path() / "original.003";
  ASSERT_NO_FATAL_FAILURE(WriteGeneratedStore(original, kRows, kSeed));
  const ExpectedMessages expected = ExpectMessages(kSeed, kRows);

  int limited = 0;
  for (rlim_t limit = 0;; limit += kLimitStep) {
    ASSERT_LT(limit, rlim_t{1} << 30) << "the migration never fitted";
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    Installation installation;
    const fs::path legacy = installation.LegacyStore("acct");
    fs::create_directories(legacy.parent_path());
    fs::copy_file(original, legacy);

    const int32_t written = MigrateWithFileSizeLimit(installation.Root(), "acct", limit);
    ASSERT_GE(written, 0) << "the migration did not return";
    const bool legacyKept = fs::exists(legacy);
    if (!fs::exists(installation.NewStore("acct"))) {
      // The template did not fit: nothing opened, and the copy left nothing
      // behind; the outcome record, when it fitted, is all that was added.
      EXPECT_EQ(written, 0);
      EXPECT_TRUE(legacyKept);
      std::set<std::string> names = FileNames(installation.AccountFolder("acct"));
      names.erase("mailmigrate.json");
      EXPECT_EQ(names, std::set<std::string>{"mail.003"});
    } else {
      const NewStoreState after = InspectNewStore(installation.NewStore("acct"));
      EXPECT_EQ(after.integrity, "ok");
      EXPECT_EQ(static_cast<size_t>(written), after.messages.size()) << "dishonest count";
      EXPECT_EQ(Discrepancies(after, expected, !legacyKept), "");
      if (!legacyKept) break;  // the migration fitted below the limit
    }
    ++limited;

    const int32_t rewritten = MigrateInProcess(installation.Root(), "acct");
    EXPECT_EQ(static_cast<size_t>(rewritten + written), expected.size());
    const NewStoreState final = InspectNewStore(installation.NewStore("acct"));
    EXPECT_EQ(Discrepancies(final, expected, true), "");
    EXPECT_EQ(final.integrity, "ok");
    EXPECT_FALSE(fs::exists(legacy));
    if (HasFailure()) break;
  }
  RecordProperty("limited_runs", limited);
  std::printf("full disk: %d limited runs, each followed by a complete rerun\n", limited);
}

}  // namespace
}  // namespace reliability
