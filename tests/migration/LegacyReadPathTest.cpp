// Whole migrations over the stand-in provider and the SQLite store: how often
// the legacy database is asked for the same work, whether anything of ours
// still holds mail.003 when it is to go, and what the proof of a rerun reads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/AdoConnection.h"
#include "db/AdoRecordset.h"
#include "migration/JetMailStore.h"
#include "migration/MigrationDriver.h"
#include "migration/SqliteMailStore.h"
#include "platform/jetprovider/Counters.h"
#include "platform/paths.h"
#include "tests/common/TempFolder.h"
#include "tools/jetwriter/LegacyStore.h"

namespace {

namespace fs = std::filesystem;

// <root>/mail/mail.004 (the template) and <root>/mail/acct/mail.003 holding
// `rows` generated rows (some of them one message, some known only by their
// content); the legacy store has no index on f_id.
class AccountFolder {
 public:
  explicit AccountFolder(uint32_t rows) {
    fs::create_directories(m_root.Path() / "mail" / "acct");
    fs::copy_file(MM_TEMPLATE_PATH, m_root.Path() / "mail" / "mail.004");
    jetwriter::LegacyStoreOptions options;
    options.messages = rows;
    options.seed = 11;
    m_written = jetwriter::WriteLegacyStore(Legacy().string(), options, &m_error, &m_messages);
  }

  fs::path Legacy() const { return m_root.Path() / "mail" / "acct" / "mail.003"; }
  bool Written() const { return m_written; }
  // The distinct messages of the rows.
  int32_t Messages() const { return static_cast<int32_t>(m_messages); }
  const std::string& Error() const { return m_error; }

  fs::path NewStore() const { return m_root.Path() / "mail" / "acct" / "mail.004"; }
  int32_t Migrate() {
    CSqliteMailStore target;
    return Migrate(target, nullptr);
  }
  int32_t Migrate(CMailStore& target, AccountOutcome* outcome) {
    CJetMailStore source;
    return MigrateAccount("acct", m_root.Directory(), source, target, outcome);
  }
  int32_t Run(MigrationMode mode, AccountOutcome& outcome) {
    return RunAccountMigration("acct", m_root.Directory(), mode, &outcome);
  }
  const fs::path& Root() const { return m_root.Path(); }

 private:
  TempFolder m_root;
  bool m_written = false;
  uint32_t m_messages = 0;
  std::string m_error;
};

struct RunCounts {
  uint64_t scans;
  uint64_t mostRunsOfOneStatement;
};

RunCounts Counts() {
  return RunCounts{jetprovider::TableScans(), jetprovider::MostRunsOfOneStatement()};
}

// No statement runs twice, and the scans are as many for 40 messages as for
// 400: the messages are read by one pass, not a query (a scan, without an
// index) each. Again when the target holds every message already.
TEST(LegacyReadPath, RunsEachStatementOnceAndScansAsOftenWhateverTheNumberOfMessages) {
  std::vector<RunCounts> first;
  std::vector<RunCounts> again;
  for (const uint32_t messages : {40u, 400u}) {
    AccountFolder account(messages);
    ASSERT_TRUE(account.Written()) << account.Error();
    const fs::path kept = account.Legacy().string() + ".kept";
    fs::copy_file(account.Legacy(), kept);

    jetprovider::ResetRunCounts();
    EXPECT_EQ(account.Migrate(), account.Messages());
    first.push_back(Counts());
    EXPECT_FALSE(fs::exists(account.Legacy()));

    fs::rename(kept, account.Legacy());
    jetprovider::ResetRunCounts();
    EXPECT_EQ(account.Migrate(), 0);  // every message is there already
    again.push_back(Counts());
    EXPECT_FALSE(fs::exists(account.Legacy()));
  }
  for (const std::vector<RunCounts>* runs : {&first, &again}) {
    for (const RunCounts& counts : *runs) EXPECT_EQ(counts.mostRunsOfOneStatement, 1u);
    EXPECT_EQ((*runs)[0].scans, (*runs)[1].scans);
  }
  EXPECT_EQ(first[0].scans, 2u);  // the listing of ids and UIDLs, and the read
  // The listing, and the read of the messages known only by their content (both stores
  // hold rows without a UIDL of their own), which a rerun compares.
  EXPECT_EQ(again[0].scans, 2u);
}

// mail.003 goes only when nothing of ours reads it any more: Jet opens it
// without delete sharing, and the stand-in refuses the delete as Windows does
// while a connection, a pooled session or a recordset still holds it.
TEST(LegacyReadPath, TheLegacyFileGoesOnlyOnceNothingHoldsIt) {
  {
    AccountFolder account(25);
    ASSERT_TRUE(account.Written()) << account.Error();
    EXPECT_EQ(account.Migrate(), 25);
    EXPECT_FALSE(fs::exists(account.Legacy()));
  }
  {
    // Another reader keeps the file open: the migration completes, the file stays.
    AccountFolder account(25);
    ASSERT_TRUE(account.Written()) << account.Error();
    CAdoConnection other;
    ASSERT_TRUE(other.Open(account.Legacy().string().c_str(), CJetMailStore::kDefaultPassword));
    CAdoRecordset rows;
    ASSERT_EQ(other.Execute("SELECT f_id FROM t_emails", &rows), 25);
    other.Close();  // the recordset still reads the file
    AccountOutcome outcome;
    EXPECT_EQ(account.Run(MigrationMode::kMigrate, outcome), 25);
    EXPECT_TRUE(fs::exists(account.Legacy()));
    EXPECT_EQ(outcome.problem.reason, OutcomeReason::kLegacyNotDeleted);
    EXPECT_EQ(outcome.problem.detail, "DeleteFileW failed with error 32");
    EXPECT_FALSE(outcome.finished);
  }
}

// A check over the real stores leaves every file as it was and tells the
// counts the migration after it reports: first with no new store yet, then
// with a legacy store that comes back after a complete migration.
TEST(LegacyReadPath, ACheckWritesNothingAndTellsWhatTheMigrationDoes) {
  AccountFolder account(60);
  ASSERT_TRUE(account.Written()) << account.Error();
  const fs::path kept = account.Root() / "kept.003";
  fs::copy_file(account.Legacy(), kept);
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "again" : "first");
    if (again) fs::copy_file(kept, account.Legacy());
    const auto before = SnapshotTree(account.Root());
    AccountOutcome check;
    EXPECT_EQ(account.Run(MigrationMode::kCheck, check), 0);
    EXPECT_EQ(SnapshotTree(account.Root()), before);
    AccountOutcome migration;
    EXPECT_EQ(account.Run(MigrationMode::kMigrate, migration), again ? 0 : account.Messages());
    EXPECT_EQ(check.written, migration.written);
    EXPECT_EQ(check.held, migration.held);
    EXPECT_EQ(check.distinct, migration.distinct);
    EXPECT_EQ(check.listed, 60);
    EXPECT_EQ(check.distinct, account.Messages());
    EXPECT_EQ(check.problem.reason, OutcomeReason::kNone);
    EXPECT_EQ(check.legacyStore, AccountOutcome::LegacyStore::kDeleted);
    EXPECT_EQ(migration.legacyStore, AccountOutcome::LegacyStore::kDeleted);
  }
}

// The new store of a rerun, changed by `change` once the copy has flushed
// it: after its load, before the proof. Counts its opens.
class ChangedBeforeTheProof : public CSqliteMailStore {
 public:
  explicit ChangedBeforeTheProof(std::function<void()> change) : m_change(std::move(change)) {}
  bool Open(const char* path) override {
    ++opens;
    return CSqliteMailStore::Open(path);
  }
  bool Flush() override {
    const bool flushed = CSqliteMailStore::Flush();
    if (m_change) std::exchange(m_change, nullptr)();
    return flushed;
  }
  int opens = 0;

 private:
  std::function<void()> m_change;
};

void ExecOn(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

const char kDeleteLastRow[] = "DELETE FROM t_emails WHERE f_id = (SELECT max(f_id) FROM t_emails)";

struct RerunChange {
  const char* name;
  std::function<void(const fs::path& newStore)> change;  // none: nothing changes
  bool legacyDeleted;
  int opens;  // of the new store
};

void PrintTo(const RerunChange& c, std::ostream* out) { *out << c.name; }

class RerunProof : public testing::TestWithParam<RerunChange> {};

// A rerun that writes nothing proves from what the new store read as it
// opened, without opening it again, only while nothing changed the file and
// its path still names it; otherwise it reads the file afresh, and mail.003
// goes only when that holds every message.
TEST_P(RerunProof, ReadsTheFileAfreshWhenItChangedAfterTheLoad) {
  const RerunChange& c = GetParam();
  AccountFolder account(40);
  ASSERT_TRUE(account.Written()) << account.Error();
  const fs::path kept = account.Root() / "kept.003";
  fs::copy_file(account.Legacy(), kept);
  ASSERT_EQ(account.Migrate(), account.Messages());
  fs::copy_file(kept, account.Legacy());

  const fs::path newStore = account.NewStore();
  ChangedBeforeTheProof target(c.change ? std::function<void()>([&] { c.change(newStore); })
                                        : std::function<void()>());
  AccountOutcome outcome;
  EXPECT_EQ(account.Migrate(target, &outcome), 0);
  EXPECT_EQ(fs::exists(account.Legacy()), !c.legacyDeleted);
  EXPECT_EQ(outcome.problem.reason,
            c.legacyDeleted ? OutcomeReason::kNone : OutcomeReason::kNotAllArrived);
  EXPECT_EQ(target.opens, c.opens);
}

const RerunChange kRerunChanges[] = {
    {"NothingChanges", nullptr, true, 1},
    {"AnotherConnectionAddsAMessage",
     [](const fs::path& store) {
       ExecOn(store, "INSERT INTO t_emails (f_uidl) VALUES ('theirs')");
     },
     true, 2},
    {"AnotherConnectionDeletesAMessage",
     [](const fs::path& store) { ExecOn(store, kDeleteLastRow); }, false, 2},
    {"AnotherFileTakesItsName",
     [](const fs::path& store) {
       const fs::path other = store.string() + ".other";
       fs::copy_file(store, other);
       ExecOn(other, kDeleteLastRow);
       fs::rename(other, store);
     },
     false, 2},
};

INSTANTIATE_TEST_SUITE_P(Changes, RerunProof, testing::ValuesIn(kRerunChanges),
                         [](const testing::TestParamInfo<RerunChange>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
