// What an operator learns from mailmigrate-run over a root whose accounts fail in every way
// an account can: each account's outcome record (mailmigrate.json), the program's JSON lines
// and its exit status; --check on the same root, which must write nothing and foretell the
// run; a rerun once the passing causes are gone; and --set-aside, a person's way out.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "migration/AccountOutcome.h"
#include "migration/OutcomeRecord.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TempFolder.h"
#include "tests/common/WriterLock.h"
#include "tests/package/AccountFolders.h"
#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/LegacyStore.h"
#include "tools/jetwriter/MessageGenerator.h"

namespace fs = std::filesystem;
using package_tests::WriteAccountStore;

namespace {

constexpr size_t kPage = 4096;

uint32_t Load32(const std::string& file, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(file[at]) |
                               static_cast<uint8_t>(file[at + 1]) << 8 |
                               static_cast<uint8_t>(file[at + 2]) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(file[at + 3])) << 24);
}

// The first data page of the one user table: owned by a definition page other than the
// catalog's (page 2).
size_t FirstDataPage(const std::string& file) {
  for (size_t page = 3; page < file.size() / kPage; ++page) {
    const uint32_t owner = Load32(file, page * kPage + 4);
    if (file[page * kPage] == 0x01 && owner != 2 && owner < file.size() / kPage &&
        file[owner * kPage] == 0x02) {
      return page;
    }
  }
  return 0;
}

// A legacy store whose f_date is a Double column and whose second row holds a date there (days
// with a fraction) where the others hold whole seconds: a value no integer
// takes exactly.
void WriteStoreWithDateRow(const fs::path& path, const std::string& prefix) {
  fs::create_directories(path.parent_path());
  jetwriter::TableSpec table = jetwriter::LegacyStoreTable();
  for (jetwriter::ColumnSpec& column : table.columns) {
    if (column.name == "f_date") column.type = jetwriter::ColumnType::kDouble;
  }
  jetwriter::WriterOptions options;
  options.password = jetwriter::kLegacyStorePassword;
  std::string error;
  auto writer = jetwriter::JetWriter::Create(path.string(), table, options, &error);
  ASSERT_TRUE(writer) << error;
  const jetwriter::MessageGenerator generator(5, 3);
  for (uint32_t i = 0; i < 3; ++i) {
    jetwriter::GeneratedMessage message = generator.Generate(i);
    message.f_uidl = prefix + "-" + std::to_string(i);
    message.f_id = static_cast<int32_t>(i + 1);
    std::vector<jetwriter::Value> row = jetwriter::LegacyStoreRow(message);
    row[7] = jetwriter::Value::Real(i == 1 ? 39000.25 : 1700000000.0 + i);
    ASSERT_TRUE(writer->AppendRow(row, &error)) << error;
  }
  ASSERT_TRUE(writer->Finish(&error)) << error;
}

void EditFile(const fs::path& path, const std::function<void(std::string&)>& edit) {
  std::string bytes = ReadFile(path);
  edit(bytes);
  WriteFile(path, bytes);
}

bool RunSql(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.string().c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// Holds mail.004 as another program's write transaction would, while it lives.
class StoreTransaction {
 public:
  explicit StoreTransaction(const fs::path& path) {
    if (sqlite3_open(path.string().c_str(), &m_db) != SQLITE_OK ||
        sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close(m_db);
      m_db = nullptr;
    }
  }
  ~StoreTransaction() {
    if (m_db != nullptr) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
  }
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;
  bool Held() const { return m_db != nullptr; }

 private:
  sqlite3* m_db = nullptr;
};

// One account of the root: how it is made, and what its record must say after the first run.
struct AccountCase {
  const char* name;
  std::function<void(const fs::path& folder)> make;
  const char* reason;  // the record's reason code
  bool finished;
  int64_t written;  // -1: whatever could be read before the damage
  int64_t unreadable = 0;
  const char* detailHas = "";  // a phrase the detail must hold
};

void FreshStore(const fs::path& folder, uint32_t count) {
  WriteAccountStore(folder / "mail.003", count, folder.filename().string());
}

std::vector<AccountCase> Cases() {
  return {
      {"a-ok", [](const fs::path& f) { FreshStore(f, 5); }, "none", true, 5},
      {"b-resumed",
       [](const fs::path& f) {
         FreshStore(f, 4);
         fs::copy_file(f / "mail.003", f / "kept");
       },
       "none", true, 0},
      {"c-wrong-password",
       [](const fs::path& f) { WriteAccountStore(f / "mail.003", 3, "c", "not-the-password"); },
       "wrong-password", false, 0},
      {"d-not-jet", [](const fs::path& f) { WriteFile(f / "mail.003", "From: someone\n"); },
       "legacy-not-jet", false, 0},
      {"e-zero-bytes", [](const fs::path& f) { WriteFile(f / "mail.003", ""); }, "legacy-not-jet",
       false, 0},
      {"f-truncated",
       [](const fs::path& f) {
         FreshStore(f, 6);
         EditFile(f / "mail.003", [](std::string& b) { b.resize(2 * kPage + 100); });
       },
       "legacy-truncated", false, 0},
      {"g-damaged",
       [](const fs::path& f) {
         FreshStore(f, 6);
         EditFile(f / "mail.003", [](std::string& b) {
           const size_t page = FirstDataPage(b);
           ASSERT_NE(page, 0u);
           std::fill(b.begin() + static_cast<std::ptrdiff_t>(page * kPage),
                     b.begin() + static_cast<std::ptrdiff_t>((page + 1) * kPage), '\0');
         });
       },
       "legacy-damaged", false, -1},
      {"h-row-unreadable", [](const fs::path& f) { WriteStoreWithDateRow(f / "mail.003", "h"); },
       "row-unreadable", false, 2, 1},
      {"i-count-disagrees",
       [](const fs::path& f) {
         FreshStore(f, 4);
         EditFile(f / "mail.003", [](std::string& b) {
           const size_t definition = Load32(b, FirstDataPage(b) * kPage + 4);
           const uint32_t count = Load32(b, definition * kPage + 16) + 1;
           for (size_t n = 0; n < 4; ++n)
             b[definition * kPage + 16 + n] = static_cast<char>(count >> (8 * n));
         });
       },
       "row-count-disagrees", false, 4, 0, "5"},
      {"j-held-by-writer", [](const fs::path& f) { FreshStore(f, 3); }, "legacy-held", false, 0},
      {"k-new-store-locked",
       [](const fs::path& f) {
         FreshStore(f, 3);
         fs::copy_file(MM_TEMPLATE_PATH, f / "mail.004");
       },
       "new-store-locked", false, 0},
      {"l-new-store-schema",
       [](const fs::path& f) {
         FreshStore(f, 3);
         ASSERT_TRUE(RunSql(f / "mail.004",
                            "CREATE TABLE t_emails (f_id INTEGER PRIMARY KEY, f_uidl TEXT)"));
       },
       "new-store-schema", false, 0},
      {"m-new-store-not-sqlite",
       [](const fs::path& f) {
         FreshStore(f, 3);
         WriteFile(f / "mail.004", std::string(8192, 'x'));
       },
       "new-store-not-sqlite", false, 0},
  };
}

class OperatorOutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Mail());
    fs::copy_file(MM_TEMPLATE_PATH, Mail() / "mail.004");
    for (const AccountCase& account : Cases()) {
      ASSERT_NO_FATAL_FAILURE(account.make(Mail() / account.name));
    }
    // An account migrated before whose mail.003 came back: mail.004 holds every message.
    const fs::path resumed = Mail() / "b-resumed";
    ASSERT_EQ(Run({"b-resumed"}).exit_code, 0);
    fs::rename(resumed / "kept", resumed / "mail.003");
    fs::remove(resumed / kOutcomeRecordName);
  }

  fs::path Mail() const { return m_root.Path() / "mail"; }

  ChildResult Run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--root", m_root.Path().string()});
    return RunProgram(MM_HOST_PATH, arguments);
  }

  AccountOutcome RecordOf(const std::string& account) const {
    AccountOutcome outcome;
    EXPECT_TRUE(ReadOutcomeRecord((Mail() / account / kOutcomeRecordName).string(), outcome))
        << account;
    return outcome;
  }

  // Runs `arguments` while another program writes a-held's mail.003 and holds k's mail.004.
  ChildResult RunWhileHeld(const std::vector<std::string>& arguments) const {
    WriterLock writer((Mail() / "j-held-by-writer" / "mail.003").string());
    StoreTransaction transaction(Mail() / "k-new-store-locked" / "mail.004");
    EXPECT_TRUE(writer.Held());
    EXPECT_TRUE(transaction.Held());
    return Run(arguments);
  }

  TempFolder m_root;
};

// The JSON line of `account` in `out`; empty when there is none.
std::string LineOf(const std::string& out, const std::string& account) {
  for (const std::string& line : SplitLines(out)) {
    if (line.find("\"account\":\"" + account + "\"") != std::string::npos) return line;
  }
  return std::string();
}

TEST_F(OperatorOutcomeTest, EveryAccountTellsWhyAndTheStatusSaysWhoMustAct) {
  const ChildResult run = RunWhileHeld({"--all", "--json"});
  EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
  for (const AccountCase& account : Cases()) {
    SCOPED_TRACE(account.name);
    const AccountOutcome record = RecordOf(account.name);
    EXPECT_EQ(OutcomeReasonCode(record.problem.reason), std::string(account.reason))
        << record.problem.detail;
    EXPECT_EQ(record.finished, account.finished);
    if (account.written >= 0) {
      EXPECT_EQ(record.written, account.written);
    }
    EXPECT_EQ(record.unreadable, account.unreadable);
    EXPECT_NE(record.problem.detail.find(account.detailHas), std::string::npos)
        << record.problem.detail;
    EXPECT_EQ(fs::exists(Mail() / account.name / "mail.003"), !account.finished);
    const std::string line = LineOf(run.out, account.name);
    EXPECT_NE(line.find("\"reason\":\"" + std::string(account.reason) + "\""), std::string::npos)
        << line;
    const bool retryable = OutcomeReasonRetryable(record.problem.reason);
    EXPECT_NE(line.find(std::string("\"retryable\":") + (retryable ? "true" : "false")),
              std::string::npos)
        << line;
  }
  const AccountOutcome unreadable = RecordOf("h-row-unreadable");
  ASSERT_EQ(unreadable.unreadableRows.size(), 1u);
  EXPECT_EQ(unreadable.unreadableRows[0].id, 2);
  EXPECT_EQ(unreadable.unreadableRows[0].column, "f_date");
  const AccountOutcome resumed = RecordOf("b-resumed");
  EXPECT_EQ(resumed.listed, 4);
  EXPECT_EQ(resumed.held, 4);
  EXPECT_EQ(resumed.distinct, 4);
  EXPECT_TRUE(OutcomeReasonRetryable(RecordOf("j-held-by-writer").problem.reason));
  EXPECT_TRUE(OutcomeReasonRetryable(RecordOf("k-new-store-locked").problem.reason));

  // The passing causes gone, a rerun finishes those two; the rest still need a person.
  const ChildResult rerun = Run({"--all", "--json"});
  EXPECT_EQ(rerun.exit_code, 4) << rerun.out << rerun.err;
  for (const char* account : {"j-held-by-writer", "k-new-store-locked"}) {
    SCOPED_TRACE(account);
    const AccountOutcome record = RecordOf(account);
    EXPECT_TRUE(record.finished) << OutcomeReasonCode(record.problem.reason);
    EXPECT_EQ(record.written, 3);
  }
}

// Only passing causes: the status says a rerun will do.
TEST_F(OperatorOutcomeTest, OnlyPassingCausesAskForARerun) {
  const ChildResult run = RunWhileHeld({"j-held-by-writer"});
  EXPECT_EQ(run.exit_code, 3) << run.out << run.err;
  EXPECT_EQ(Run({"j-held-by-writer"}).exit_code, 0);
}

TEST_F(OperatorOutcomeTest, CheckWritesNothingAndForetellsTheRun) {
  const std::map<std::string, std::string> before = SnapshotTree(m_root.Path());
  const ChildResult check = RunWhileHeld({"--all", "--check", "--json"});
  EXPECT_EQ(SnapshotTree(m_root.Path()), before) << "a check changed the root";
  RunWhileHeld({"--all", "--json"});
  for (const AccountCase& account : Cases()) {
    SCOPED_TRACE(account.name);
    const std::string line = LineOf(check.out, account.name);
    const AccountOutcome record = RecordOf(account.name);
    EXPECT_NE(
        line.find("\"reason\":\"" + std::string(OutcomeReasonCode(record.problem.reason)) + "\""),
        std::string::npos)
        << line;
    EXPECT_NE(line.find(std::string("\"finished\":") + (record.finished ? "true" : "false")),
              std::string::npos)
        << line;
  }
}

// A row that cannot be read keeps mail.003 for good; a person sets it aside once every
// readable message is in mail.004, and the account counts as finished, with the why kept.
TEST_F(OperatorOutcomeTest, SetAsideKeepsTheLegacyStoreUnderAnotherName) {
  const fs::path folder = Mail() / "h-row-unreadable";
  const std::string legacy = ReadFile(folder / "mail.003");
  const ChildResult setAside = Run({"--set-aside", "h-row-unreadable"});
  EXPECT_EQ(setAside.exit_code, 0) << setAside.out << setAside.err;
  EXPECT_FALSE(fs::exists(folder / "mail.003"));
  EXPECT_TRUE(ReadFile(folder / "mail.003.set-aside") == legacy) << "the set-aside file differs";
  const AccountOutcome record = RecordOf("h-row-unreadable");
  EXPECT_TRUE(record.finished);
  EXPECT_EQ(record.legacyStore, AccountOutcome::LegacyStore::kSetAside);
  EXPECT_EQ(record.setAsideAs, "mail.003.set-aside");
  EXPECT_EQ(OutcomeReasonCode(record.problem.reason), std::string("row-unreadable"));
  EXPECT_EQ(Run({"h-row-unreadable"}).exit_code, 0);
  EXPECT_TRUE(RecordOf("h-row-unreadable").finished);
}

TEST(OperatorOutcomeRoot, WithoutATemplateEveryNewAccountNeedsAPerson) {
  TempFolder root;
  WriteAccountStore(root.Path() / "mail" / "alice" / "mail.003", 2, "alice");
  const ChildResult run = RunProgram(MM_HOST_PATH, {"--root", root.Path().string(), "--all"});
  EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
  AccountOutcome record;
  ASSERT_TRUE(
      ReadOutcomeRecord((root.Path() / "mail" / "alice" / kOutcomeRecordName).string(), record));
  EXPECT_EQ(OutcomeReasonCode(record.problem.reason), std::string("template-missing"));
  EXPECT_FALSE(record.finished);
}

}  // namespace
