// Failing disk under the new store: a fault-injecting SQLite VFS fails the Nth open, read,
// write, sync, lock or journal removal of a migration, once or from then on, for N = 1, 2, ...
// until a run passes untouched. After every failing run the count it returned equals the rows
// the new store gained, every stored row is its legacy message exactly and once, the store is
// sound, and the legacy file is gone only when every message arrived; a rerun without faults
// then completes the migration. The same again over more messages than one write group holds,
// with the failing call spread over a run, so that a commit fails between groups too.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "migration/WriteGroup.h"
#include "tests/common/GeneratedStore.h"
#include "tests/common/TempFolder.h"
#include "tests/endtoend/StoreFixture.h"
#include "tests/reliability/FaultInjectingVfs.h"
#include "tests/reliability/InProcessMigration.h"
#include "tests/reliability/StoredMessages.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

// The seed's first six rows already hold a UIDL-less row, a UIDL shared by two messages, a
// repeated row and a gap in the ids.
constexpr uint64_t kSeed = 5475;
// Few rows keep the number of runs (one per failing call) small; their sources still span
// several pages each, so one insert writes many pages.
constexpr uint32_t kFewMessages = 6;
// Groups of few messages, and more messages than one group holds, so that a commit fails
// between groups as well as at the end.
const write_group::Bounds kGroups{1024};
constexpr uint32_t kGroupsOfMessages = 1024 + 40;
// Failing calls spread evenly over the calls of a run of kGroupsOfMessages (all of them when
// a run makes no more).
constexpr int kSpreadCalls = 16;

struct FaultCase {
  FaultKind kind;
  FaultPersistence persistence;
};

std::string CaseName(const FaultCase& c) {
  return std::string(FaultKindName(c.kind)) +
         (c.persistence == FaultPersistence::kOnce ? "Once" : "FromThenOn");
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << CaseName(c); }

class IoFaults : public testing::TestWithParam<FaultCase> {
 protected:
  static void TearDownTestSuite() { s_originals.clear(); }

  // The legacy store of the first `messages` rows of kSeed, written once per suite.
  static const fs::path& LegacyOriginal(uint32_t messages) {
    Original& original = s_originals[messages];
    if (!original.folder) {
      original.folder = std::make_unique<TempFolder>();
      original.path = original.folder->Path() / "original.003";
      original.expected = ExpectMessages(kSeed, messages);
      WriteGeneratedStore(original.path, messages, kSeed);
    }
    return original.path;
  }
  static const ExpectedMessages& Expected(uint32_t messages) {
    return s_originals[messages].expected;
  }

  // Migrates the store of `messages` rows with the `nth` call of the case's kind failing. After the
  // run, the count it returned equals the rows the new store gained, every row is its legacy
  // message exactly and once, the store is sound, and the legacy store went only if every
  // message arrived; when the fault was met, a rerun without it completes the migration.
  // True when the fault was met.
  bool FailingRunAndRerun(uint32_t messages, int nth) {
    const FaultCase& c = GetParam();
    FaultInjectingVfs* vfs = FaultInjectingVfs::Installed();
    SCOPED_TRACE("failing " + std::string(FaultKindName(c.kind)) + " call " + std::to_string(nth));
    const ExpectedMessages& expected = Expected(messages);
    Installation installation;
    const fs::path legacy = installation.LegacyStore("acct");
    fs::create_directories(legacy.parent_path());
    fs::copy_file(LegacyOriginal(messages), legacy);

    vfs->Arm(c.kind, nth, c.persistence);
    const int32_t written = MigrateInProcess(installation.Root(), "acct", kGroups);
    const bool faulted = vfs->Failures() > 0;
    vfs->Disarm();

    const NewStoreState after = InspectNewStore(installation.NewStore("acct"));
    EXPECT_EQ(after.integrity, "ok");
    EXPECT_EQ(static_cast<size_t>(written), after.messages.size()) << "dishonest count";
    EXPECT_EQ(Discrepancies(after, expected, false), "");
    const bool legacyKept = fs::exists(legacy);
    if (!legacyKept) {
      EXPECT_EQ(Discrepancies(after, expected, true), "")
          << "the legacy store went before every message arrived";
    }
    if (!faulted) {
      // Past the last call of that kind: the migration ran as without any fault.
      EXPECT_FALSE(legacyKept);
      EXPECT_EQ(static_cast<size_t>(written), expected.size());
      return false;
    }

    const int32_t rewritten = MigrateInProcess(installation.Root(), "acct", kGroups);
    const NewStoreState final = InspectNewStore(installation.NewStore("acct"));
    EXPECT_EQ(static_cast<size_t>(rewritten),
              legacyKept ? expected.size() - after.messages.size() : 0);
    EXPECT_EQ(Discrepancies(final, expected, true), "");
    EXPECT_EQ(final.integrity, "ok");
    EXPECT_FALSE(fs::exists(legacy));
    return true;
  }

 private:
  struct Original {
    std::unique_ptr<TempFolder> folder;
    fs::path path;
    ExpectedMessages expected;
  };
  static std::map<uint32_t, Original> s_originals;
};

std::map<uint32_t, IoFaults::Original> IoFaults::s_originals;

TEST_P(IoFaults, EveryFailureLeavesAnHonestCountAndLosesNothing) {
  const FaultCase& c = GetParam();
  ASSERT_NE(FaultInjectingVfs::Installed(), nullptr);
  ASSERT_NO_FATAL_FAILURE(LegacyOriginal(kFewMessages));
  int injected = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 100000) << "the migration never ran without meeting the fault";
    if (!FailingRunAndRerun(kFewMessages, nth)) break;
    ++injected;
    if (HasFailure()) break;  // one readable failure, not thousands
  }
  RecordProperty("faults_injected", injected);
  std::printf("%s: %d failing runs, each followed by a complete rerun\n", CaseName(c).c_str(),
              injected);
}

// The calls a commit makes (writing the journal and the pages, syncing, locking, removing the
// journal), failing over several write groups, where a failed commit may come between groups:
// the failed group counts for nothing, and the groups before it stay.
class CommitFaults : public IoFaults {};

TEST_P(CommitFaults, FailuresAcrossWriteGroupsLeaveAnHonestCountAndLoseNothing) {
  const FaultCase& c = GetParam();
  FaultInjectingVfs* vfs = FaultInjectingVfs::Installed();
  ASSERT_NE(vfs, nullptr);
  ASSERT_NO_FATAL_FAILURE(LegacyOriginal(kGroupsOfMessages));
  // A run that meets no fault counts the calls of the kind.
  ASSERT_FALSE(FailingRunAndRerun(kGroupsOfMessages, 1 << 30));
  const int calls = vfs->Calls(c.kind);
  ASSERT_GT(calls, 0);
  int injected = 0;
  int last = 0;
  for (int point = 1; point <= kSpreadCalls; ++point) {
    const int nth = 1 + (calls - 1) * point / kSpreadCalls;
    if (nth == last) continue;
    last = nth;
    // Commits that a group's age bound brings about vary from run to run with the machine's
    // pace, so the last calls may not come.
    if (FailingRunAndRerun(kGroupsOfMessages, nth)) ++injected;
    if (HasFailure()) break;
  }
  EXPECT_GT(injected, 0);
  RecordProperty("faults_injected", injected);
  std::printf("%s: %d failing runs over %d calls, each followed by a complete rerun\n",
              CaseName(c).c_str(), injected, calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IoFaults,
    testing::Values(FaultCase{FaultKind::kOpen, FaultPersistence::kOnce},
                    FaultCase{FaultKind::kOpen, FaultPersistence::kFromThenOn},
                    FaultCase{FaultKind::kRead, FaultPersistence::kOnce},
                    FaultCase{FaultKind::kRead, FaultPersistence::kFromThenOn},
                    FaultCase{FaultKind::kWrite, FaultPersistence::kOnce},
                    FaultCase{FaultKind::kWrite, FaultPersistence::kFromThenOn},
                    FaultCase{FaultKind::kSync, FaultPersistence::kOnce},
                    FaultCase{FaultKind::kSync, FaultPersistence::kFromThenOn},
                    FaultCase{FaultKind::kLock, FaultPersistence::kOnce},
                    FaultCase{FaultKind::kLock, FaultPersistence::kFromThenOn},
                    FaultCase{FaultKind::kDelete, FaultPersistence::kOnce},
                    FaultCase{FaultKind::kDelete, FaultPersistence::kFromThenOn}),
    [](const testing::TestParamInfo<FaultCase>& info) { return CaseName(info.param); });

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitFaults,
    testing::Values(FaultCase{FaultKind::kWrite, FaultPersistence::kOnce},
                    FaultCase{FaultKind::kWrite, FaultPersistence::kFromThenOn},
                    FaultCase{FaultKind::kSync, FaultPersistence::kOnce},
                    FaultCase{FaultKind::kSync, FaultPersistence::kFromThenOn},
                    FaultCase{FaultKind::kLock, FaultPersistence::kOnce},
                    FaultCase{FaultKind::kLock, FaultPersistence::kFromThenOn},
                    FaultCase{FaultKind::kDelete, FaultPersistence::kOnce},
                    FaultCase{FaultKind::kDelete, FaultPersistence::kFromThenOn}),
    [](const testing::TestParamInfo<FaultCase>& info) { return CaseName(info.param); });

}  // namespace
}  // namespace reliability
