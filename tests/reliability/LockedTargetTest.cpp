// A new store that another connection holds locked: the migration's writes fail at once (no
// busy handler: SQLite is never asked to sleep), nothing is written or lost, the legacy store
// stays, and once the lock is gone a rerun completes the migration.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "tests/common/GeneratedStore.h"
#include "tests/endtoend/StoreFixture.h"
#include "tests/reliability/FaultInjectingVfs.h"
#include "tests/reliability/InProcessMigration.h"
#include "tests/reliability/StoredMessages.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

// Five rows with a UIDL-less row, a UIDL shared by two messages, a repeated row and an id gap.
constexpr uint64_t kSeed = 15224;
constexpr uint32_t kRows = 5;

struct LockCase {
  const char* name;
  const char* statements;  // run by the other connection, which then holds its lock
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

class LockedTarget : public testing::TestWithParam<LockCase> {};

TEST_P(LockedTarget, WritesFailAtOnceAndARerunCompletes) {
  const LockCase& c = GetParam();
  FaultInjectingVfs* vfs = FaultInjectingVfs::Installed();
  ASSERT_NE(vfs, nullptr);
  Installation installation;
  const fs::path legacy = installation.LegacyStore("acct");
  ASSERT_NO_FATAL_FAILURE(WriteGeneratedStore(legacy, kRows, kSeed));
  fs::copy_file(installation.Root() / "mail" / "mail.004", installation.NewStore("acct"));

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(installation.NewStore("acct").c_str(), &other, SQLITE_OPEN_READWRITE,
                            nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, c.statements, nullptr, nullptr, nullptr), SQLITE_OK);

  vfs->ResetCounts();
  EXPECT_EQ(MigrateInProcess(installation.Root(), "acct"), 0);
  EXPECT_EQ(vfs->Sleeps(), 0) << "the store waited for the lock";
  EXPECT_TRUE(fs::exists(legacy));

  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  const ExpectedMessages expected = ExpectMessages(kSeed, kRows);
  EXPECT_EQ(InspectNewStore(installation.NewStore("acct")).messages.size(), 0u);

  EXPECT_EQ(static_cast<size_t>(MigrateInProcess(installation.Root(), "acct")), expected.size());
  const NewStoreState final = InspectNewStore(installation.NewStore("acct"));
  EXPECT_EQ(Discrepancies(final, expected, true), "");
  EXPECT_EQ(final.integrity, "ok");
  EXPECT_FALSE(fs::exists(legacy));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockedTarget,
    testing::Values(
        // Readers may go on, no other writer may: the inserts fail.
        LockCase{"WriteTransaction", "BEGIN IMMEDIATE"},
        // Nobody else may even read: the known UIDLs cannot be loaded, so nothing is written.
        LockCase{"ExclusiveLock", "BEGIN EXCLUSIVE"},
        // A reader mid-transaction: an insert can be prepared but never committed.
        LockCase{"ReadTransaction", "BEGIN; SELECT count(*) FROM t_emails"}),
    [](const testing::TestParamInfo<LockCase>& info) { return info.param.name; });

}  // namespace
}  // namespace reliability
