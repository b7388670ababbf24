// Power lost mid-migration: a child process migrates through a VFS that, at a chosen write or
// sync of the new store, throws away every write not yet synced (or keeps a random part of them,
// applied in a shuffled order) and ends the child on the spot. The chosen point is swept over a
// whole run, across more than one write group: over its writes and syncs, and over its syncs
// alone, which fall inside the commits. After each loss the new store is sound and holds
// only exact legacy messages, each once; the legacy store is still there unless every message
// had arrived; a normal rerun then writes exactly what was missing and completes the migration.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "migration/WriteGroup.h"
#include "tests/common/GeneratedStore.h"
#include "tests/common/TempFolder.h"
#include "tests/endtoend/StoreFixture.h"
#include "tests/reliability/InProcessMigration.h"
#include "tests/reliability/PowerLossVfs.h"
#include "tests/reliability/StoredMessages.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

constexpr uint64_t kSeed = 6061;
// Groups of few messages, and enough messages for a second group, which must survive the loss
// of power in the first group's commit, and the first group's in the second's.
const write_group::Bounds kGroups{1024};
constexpr uint32_t kMessages = 1024 + 40;
// Points of loss spread evenly over a run (the last one always among them; every one when a
// run has no more).
constexpr int kPoints = 40;

struct ChildRun {
  bool powerLost = false;
  int events = 0;       // writes and syncs of a run that ended normally
  int32_t written = 0;  // what that run returned
};

// Migrates `account` below `root` in a child process under the power-loss VFS with `plan`.
// Fails the running test when the child neither lost its power nor ended normally.
ChildRun MigrateInChild(const fs::path& root, const std::string& account,
                        const PowerLossPlan& plan) {
  ChildRun run;
  int channel[2];
  if (pipe(channel) != 0) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    int report[2] = {-1, -1};
    if (PowerLossVfs::Install(plan)) {
      report[1] = MigrateInProcess(root, account, kGroups);
      report[0] = PowerLossVfs::Events();
    }
    const bool sent = write(channel[1], report, sizeof(report)) == sizeof(report);
    _exit(sent && report[0] >= 0 ? 0 : 1);
  }
  close(channel[1]);
  int report[2] = {-1, -1};
  const bool received = child > 0 && read(channel[0], report, sizeof(report)) == sizeof(report);
  close(channel[0]);
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    ADD_FAILURE() << "the migrating child did not exit";
    return run;
  }
  if (WEXITSTATUS(status) == kPowerLossExitStatus) {
    run.powerLost = true;
  } else if (WEXITSTATUS(status) != 0 || !received) {
    ADD_FAILURE() << "the migrating child failed (status " << WEXITSTATUS(status) << ")";
  }
  run.events = report[0];
  run.written = report[1];
  return run;
}

struct LossCase {
  const char* name;
  bool syncsOnly;  // the point of loss is swept over the syncs alone
  bool someUnsyncedWritesLand;
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

class PowerLoss : public testing::TestWithParam<LossCase> {
 protected:
  static void SetUpTestSuite() {
    s_folder = std::make_unique<TempFolder>();
    s_expected = std::make_unique<ExpectedMessages>(ExpectMessages(kSeed, kMessages));
    WriteGeneratedStore(LegacyOriginal(), kMessages, kSeed);
  }
  static void TearDownTestSuite() {
    s_expected.reset();
    s_folder.reset();
  }
  static fs::path LegacyOriginal() { return s_folder->Path() / "original.003"; }

  // A fresh installation whose account "acct" holds a link to the original legacy store.
  static std::unique_ptr<Installation> FreshAccount() {
    auto installation = std::make_unique<Installation>();
    fs::create_directories(installation->AccountFolder("acct"));
    fs::create_hard_link(LegacyOriginal(), installation->LegacyStore("acct"));
    return installation;
  }

  static std::unique_ptr<TempFolder> s_folder;
  static std::unique_ptr<ExpectedMessages> s_expected;
};

std::unique_ptr<TempFolder> PowerLoss::s_folder;
std::unique_ptr<ExpectedMessages> PowerLoss::s_expected;

TEST_P(PowerLoss, EveryPointOfLossIsUndoneByARerun) {
  const LossCase& c = GetParam();
  ASSERT_FALSE(HasFatalFailure());

  // A run without loss counts the writes and syncs over which the point of loss is swept.
  int events = 0;
  {
    const auto installation = FreshAccount();
    PowerLossPlan counting;
    counting.syncsOnly = c.syncsOnly;
    const ChildRun whole = MigrateInChild(installation->Root(), "acct", counting);
    ASSERT_FALSE(whole.powerLost);
    ASSERT_EQ(static_cast<size_t>(whole.written), s_expected->size());
    ASSERT_FALSE(fs::exists(installation->LegacyStore("acct")));
    events = whole.events;
  }
  ASSERT_GT(events, 0);

  int lost = 0;
  int unreached = 0;
  int partial = 0;  // losses that left some but not all messages in the new store
  int last = 0;
  for (int point = 1; point <= kPoints; ++point) {
    PowerLossPlan plan;
    plan.failAt = static_cast<int>(1 + static_cast<int64_t>(events - 1) * point / kPoints);
    if (plan.failAt == last) continue;
    last = plan.failAt;
    plan.syncsOnly = c.syncsOnly;
    plan.someUnsyncedWritesLand = c.someUnsyncedWritesLand;
    plan.seed = static_cast<uint64_t>(point);
    SCOPED_TRACE(std::string("power lost at ") + (c.syncsOnly ? "sync " : "write or sync ") +
                 std::to_string(plan.failAt) + " of " + std::to_string(events));
    const auto installation = FreshAccount();
    const fs::path legacy = installation->LegacyStore("acct");
    const ChildRun run = MigrateInChild(installation->Root(), "acct", plan);
    if (!run.powerLost) {
      // A write group also ends when it grows old, so a slower or faster run makes more or
      // fewer writes and syncs than the counting run: a point past this run's end is not
      // reached, and the run must then simply be complete.
      ++unreached;
      EXPECT_EQ(static_cast<size_t>(run.written), s_expected->size());
      EXPECT_FALSE(fs::exists(legacy));
      if (HasFailure()) break;
      continue;
    }
    ++lost;

    const NewStoreState after = InspectNewStore(installation->NewStore("acct"));
    EXPECT_EQ(after.integrity, "ok");
    const bool legacyKept = fs::exists(legacy);
    EXPECT_EQ(Discrepancies(after, *s_expected, !legacyKept), "");
    if (!after.messages.empty() && after.messages.size() < s_expected->size()) ++partial;

    const int32_t rewritten = MigrateInProcess(installation->Root(), "acct", kGroups);
    EXPECT_EQ(static_cast<size_t>(rewritten),
              legacyKept ? s_expected->size() - after.messages.size() : 0);
    const NewStoreState final = InspectNewStore(installation->NewStore("acct"));
    EXPECT_EQ(Discrepancies(final, *s_expected, true), "");
    EXPECT_EQ(final.integrity, "ok");
    EXPECT_FALSE(fs::exists(legacy));
    if (HasFailure()) break;  // one readable failure, not forty
  }
  // Only the last points can lie past a run's end.
  EXPECT_GT(lost, unreached) << unreached << " points of loss were not reached";
  RecordProperty("losses", lost);
  std::printf(
      "%s: %d losses of power over %d %s (%d left part of the messages), each undone "
      "by a rerun\n",
      c.name, lost, events, c.syncsOnly ? "syncs" : "writes and syncs", partial);
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerLoss,
                         testing::Values(LossCase{"UnsyncedWritesLost", false, false},
                                         LossCase{"SomeUnsyncedWritesLandShuffled", false, true},
                                         LossCase{"InEverySync", true, true}),
                         [](const testing::TestParamInfo<LossCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace reliability
