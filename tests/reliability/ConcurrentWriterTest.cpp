// Another writer beside a migration, on the same account at the same time: a second host
// program migrating it too, or the host application storing the same messages into mail.004
// (each one only when its UIDL is not there yet, one self-committing insert at a time). Either
// may make the migration stop early with a lock failure, keeping mail.003; a message is never
// stored twice nor lost, every count is the rows its writer added, the legacy store goes only
// when every message is in, and a last call finishes the migration. Repeated, since where the
// writers meet differs from run to run.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "tests/common/GeneratedStore.h"
#include "tests/common/TempFolder.h"
#include "tests/endtoend/StoreFixture.h"
#include "tests/reliability/StoredMessages.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

constexpr uint64_t kSeed = 300;
constexpr uint32_t kMessages = 300;
constexpr int kRepeats = 20;
constexpr std::chrono::milliseconds kHostPause{2};
constexpr std::chrono::milliseconds kSecondCallStep{5};

// The host application: copies the `rows` rows of `source` (a complete new store of the same
// messages) into `target` last row first, each in a statement of its own that inserts it only
// when no row has its UIDL, one every kHostPause, until every row was offered or `stop` is
// set. A busy database is tried again a moment later. Returns how many rows it inserted; -1 when it
// failed otherwise.
int64_t HostWrites(const fs::path& target, const fs::path& source, int rows,
                   const std::atomic<bool>& stop) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, ("ATTACH '" + source.string() + "' AS source").c_str(), nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  std::string columns;
  for (size_t i = 1; i < kNewStoreColumns.size(); ++i) {
    columns += (i > 1 ? ", " : "") + kNewStoreColumns[i];
  }
  const std::string insert = "INSERT INTO main.t_emails (" + columns + ") SELECT " + columns +
                             " FROM source.t_emails WHERE f_id = ?1 AND NOT EXISTS (SELECT 1 "
                             "FROM main.t_emails AS m WHERE m.f_uidl = source.t_emails.f_uidl)";
  sqlite3_stmt* statement = nullptr;
  int64_t inserted = 0;
  if (sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr) != SQLITE_OK) inserted = -1;
  for (int id = rows; inserted >= 0 && id >= 1 && !stop.load(); --id) {
    sqlite3_bind_int(statement, 1, id);
    int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (code == SQLITE_BUSY) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++id;  // the same row again
      continue;
    }
    if (code != SQLITE_DONE) inserted = -1;
    else inserted += sqlite3_changes(db);
    // The host's own pace, which leaves the migration room between its writes.
    std::this_thread::sleep_for(kHostPause);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return inserted;
}

enum class OtherWriter { kSecondCall, kHostApplication };

struct WriterCase {
  const char* name;
  OtherWriter writer;
};

void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

class ConcurrentWriter : public testing::TestWithParam<WriterCase> {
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

std::unique_ptr<TempFolder> ConcurrentWriter::s_folder;
std::unique_ptr<ExpectedMessages> ConcurrentWriter::s_expected;

TEST_P(ConcurrentWriter, EveryMessageIsStoredOnce) {
  const WriterCase& c = GetParam();
  ASSERT_FALSE(HasFatalFailure());
  Installation installation;
  // What the host application stores: the rows of an undisturbed migration.
  fs::create_directories(installation.AccountFolder("whole"));
  fs::create_hard_link(LegacyOriginal(), installation.LegacyStore("whole"));
  ASSERT_EQ(installation.Convert("whole"), static_cast<int64_t>(s_expected->size()));
  const fs::path hostRows = installation.NewStore("whole");

  int stoppedEarly = 0;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    SCOPED_TRACE("repeat " + std::to_string(repeat));
    const std::string account = "acct" + std::to_string(repeat);
    const fs::path legacy = installation.LegacyStore(account);
    const fs::path newStore = installation.NewStore(account);
    fs::create_directories(legacy.parent_path());
    fs::create_hard_link(LegacyOriginal(), legacy);
    // The host application writes into a new store that exists; a second call finds none yet.
    if (c.writer == OtherWriter::kHostApplication) {
      fs::copy_file(installation.Root() / "mail" / "mail.004", newStore);
    }

    std::atomic<bool> migrated{false};
    std::future<int64_t> other = std::async(std::launch::async, [&]() -> int64_t {
      if (c.writer == OtherWriter::kSecondCall) {
        // Later in each repeat, so that the calls meet at different points of the first one.
        std::this_thread::sleep_for(kSecondCallStep * repeat);
        return installation.Convert(account);
      }
      return HostWrites(newStore, hostRows, static_cast<int>(s_expected->size()), migrated);
    });
    const int64_t first = installation.Convert(account);
    migrated = true;
    const int64_t second = other.get();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);

    const NewStoreState after = InspectNewStore(newStore);
    const bool legacyKept = fs::exists(legacy);
    EXPECT_EQ(after.integrity, "ok");
    EXPECT_EQ(Discrepancies(after, *s_expected, !legacyKept), "");
    EXPECT_EQ(static_cast<size_t>(first + second), after.messages.size()) << "dishonest counts";
    if (legacyKept) ++stoppedEarly;

    const int64_t last = installation.Convert(account);
    EXPECT_EQ(static_cast<size_t>(last),
              legacyKept ? s_expected->size() - after.messages.size() : 0);
    const NewStoreState final = InspectNewStore(newStore);
    EXPECT_EQ(Discrepancies(final, *s_expected, true), "");
    EXPECT_FALSE(fs::exists(legacy));
    fs::remove_all(installation.AccountFolder(account));
    if (HasFailure()) break;
  }
  RecordProperty("stopped_early", stoppedEarly);
  std::printf(
      "%s: %d runs beside another writer, %d of them stopped early and were finished "
      "by a last call\n",
      c.name, kRepeats, stoppedEarly);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConcurrentWriter,
    testing::Values(WriterCase{"SecondCall", OtherWriter::kSecondCall},
                    WriterCase{"HostApplication", OtherWriter::kHostApplication}),
    [](const testing::TestParamInfo<WriterCase>& info) { return info.param.name; });

}  // namespace
}  // namespace reliability
