// Failing disk under the new store: a fault-injecting SQLite VFS fails the Nth open, read,
// write, sync, lock or journal removal of a migration, once or from then on, for N = 1, 2, ...
// until a run passes untouched. After every failing run the count it returned equals the rows
// the new store gained, every stored row is its legacy message exactly and once, the store is
// sound, and the legacy file is gone only when every message arrived; a rerun without faults
// then completes the migration.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/migration/TempFolder.h"
#include "tests/reliability/FaultInjectingVfs.h"
#include "tests/reliability/GeneratedStore.h"
#include "tests/reliability/InProcessMigration.h"
#include "tests/reliability/StoredMessages.h"
#include "tests/store/StoreFixture.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

constexpr uint64_t kSeed = 4242;
// Few messages keep the number of runs (one per failing call) small; their sources still
// span several pages each, so one insert writes many pages.
constexpr uint32_t kMessages = 6;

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

  static std::unique_ptr<TempFolder> s_folder;
  static std::unique_ptr<ExpectedMessages> s_expected;
};

std::unique_ptr<TempFolder> IoFaults::s_folder;
std::unique_ptr<ExpectedMessages> IoFaults::s_expected;

TEST_P(IoFaults, EveryFailureLeavesAnHonestCountAndLosesNothing) {
  const FaultCase& c = GetParam();
  FaultInjectingVfs* vfs = FaultInjectingVfs::Installed();
  ASSERT_NE(vfs, nullptr);
  ASSERT_FALSE(HasFatalFailure());
  int injected = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 100000) << "the migration never ran without meeting the fault";
    SCOPED_TRACE("failing " + std::string(FaultKindName(c.kind)) + " call " +
                 std::to_string(nth));
    Installation installation;
    const fs::path legacy = installation.LegacyStore("acct");
    fs::create_directories(legacy.parent_path());
    fs::copy_file(LegacyOriginal(), legacy);

    vfs->Arm(c.kind, nth, c.persistence);
    const int32_t written = MigrateInProcess(installation.Root(), "acct");
    const bool faulted = vfs->Failures() > 0;
    vfs->Disarm();

    const NewStoreState after = InspectNewStore(installation.NewStore("acct"));
    EXPECT_EQ(after.integrity, "ok");
    EXPECT_EQ(static_cast<size_t>(written), after.messages.size()) << "dishonest count";
    EXPECT_EQ(Discrepancies(after, *s_expected, false), "");
    const bool legacyKept = fs::exists(legacy);
    if (!legacyKept) {
      EXPECT_EQ(Discrepancies(after, *s_expected, true), "")
          << "the legacy store went before every message arrived";
    }
    if (!faulted) {
      // Past the last call of that kind: the migration ran as without any fault.
      EXPECT_FALSE(legacyKept);
      EXPECT_EQ(written, static_cast<int32_t>(kMessages));
      break;
    }
    ++injected;

    const int32_t rewritten = MigrateInProcess(installation.Root(), "acct");
    const NewStoreState final = InspectNewStore(installation.NewStore("acct"));
    EXPECT_EQ(static_cast<size_t>(rewritten), kMessages - after.messages.size());
    EXPECT_EQ(Discrepancies(final, *s_expected, true), "");
    EXPECT_EQ(final.integrity, "ok");
    EXPECT_FALSE(fs::exists(legacy));
    if (HasFailure()) break;  // one readable failure, not thousands
  }
  RecordProperty("faults_injected", injected);
  std::printf("%s: %d failing runs, each followed by a complete rerun\n", CaseName(c).c_str(),
              injected);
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

}  // namespace
}  // namespace reliability
