// The whole migration over real Jet files: generated legacy stores, shaped as real ones (UIDL-less
// rows, UIDLs shared by several messages, repeated rows, gaps in the ids), and a few written row by
// row, go through the built library (run by the host program) into new stores, which must then hold
// every distinct message exactly once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "migration/OutcomeRecord.h"
#include "tests/common/GeneratedStore.h"
#include "tests/endtoend/StoreFixture.h"
#include "tools/jetwriter/ExpectedRows.h"
#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/LegacyStore.h"
#include "tools/jetwriter/MessageGenerator.h"

namespace fs = std::filesystem;
using jetwriter::ColumnType;
using jetwriter::Value;

namespace {

constexpr uint64_t kSeed = 20261222;

// One legacy message, texts in UTF-8; f_cc, f_bcc and f_history are NULL.
struct LegacyMessage {
  std::string uidl;
  std::string subject;
  std::string mimetext;
  bool nullSubject = false;  // f_subject NULL instead of `subject`
  int32_t date = 0;
};

jetwriter::TableSpec LegacyTable() {
  jetwriter::TableSpec table;
  table.name = "t_emails";
  auto add = [&](const char* name, ColumnType type) { table.columns.push_back({name, type, 255}); };
  add("f_id", ColumnType::kAutoNumber);
  for (const char* name : {"f_uidl", "f_subject", "f_from", "f_to", "f_cc", "f_bcc"}) {
    add(name, ColumnType::kText);
  }
  add("f_date", ColumnType::kInt32);
  add("f_size", ColumnType::kInt32);
  add("f_mimetext", ColumnType::kMemo);
  add("f_folderid", ColumnType::kInt32);
  add("f_read", ColumnType::kInt32);
  add("f_attachmentcount", ColumnType::kInt32);
  add("f_history", ColumnType::kMemo);
  add("f_tag", ColumnType::kText);
  add("f_hasbody", ColumnType::kInt32);
  add("f_deleted", ColumnType::kInt32);
  return table;
}

void WriteLegacyMessages(const fs::path& path, const std::vector<LegacyMessage>& messages) {
  fs::create_directories(path.parent_path());
  jetwriter::WriterOptions options;
  options.password = jetwriter::kLegacyStorePassword;
  std::string error;
  auto writer = jetwriter::JetWriter::Create(path.string(), LegacyTable(), options, &error);
  ASSERT_TRUE(writer) << error;
  for (const LegacyMessage& m : messages) {
    const std::vector<Value> row = {Value::Null(),
                                    Value::Text(m.uidl),
                                    m.nullSubject ? Value::Null() : Value::Text(m.subject),
                                    Value::Text("from"),
                                    Value::Text("to"),
                                    Value::Null(),
                                    Value::Null(),
                                    Value::Int(m.date),
                                    Value::Int(100),
                                    Value::Text(m.mimetext),
                                    Value::Int(1),
                                    Value::Int(0),
                                    Value::Int(0),
                                    Value::Null(),
                                    Value::Text("tag"),
                                    Value::Int(1),
                                    Value::Int(0)};
    ASSERT_TRUE(writer->AppendRow(row, &error)) << error;
  }
  ASSERT_TRUE(writer->Finish(&error)) << error;
}

// "<uidl>|<subject>|<mimetext>|<date>|<cc>" per row of the new store, in id order.
std::vector<std::string> NewStoreRows(const fs::path& path) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT f_uidl, f_subject, f_mimetext, f_date, f_cc, typeof(f_mimetext) "
                     "FROM t_emails ORDER BY f_id",
                     -1, &statement, nullptr);
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int column = 0; column < 6; ++column) {
      const char* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      if (column > 0) row += '|';
      if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        row += "NULL";
      } else if (size > 0) {
        row.append(data, static_cast<size_t>(size));
      }
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// How many distinct messages the generator's rows hold.
uint32_t MessagesOf(const jetwriter::MessageGenerator& generator) {
  uint32_t distinct = 0;
  for (uint32_t index = 0; index < generator.message_count(); ++index) {
    distinct += generator.Generate(index).message == index;
  }
  return distinct;
}

// Every distinct message of the generated rows is in the new store exactly once, column by
// column, and nothing else is.
void ExpectNewStoreHolds(const fs::path& newStore, const jetwriter::MessageGenerator& generator) {
  const std::vector<StoredRow> rows = ReadNewStore(newStore);
  EXPECT_EQ(CompareWithLegacyRows(
                rows, generator.message_count(),
                [&](size_t index) {
                  return ExpectedRow(generator.Generate(static_cast<uint32_t>(index)));
                },
                true),
            "");
}

TEST(MigrationEndToEnd, MovesEveryMessageExactlyAndDeletesTheLegacyStore) {
  const jetwriter::MessageGenerator generator(kSeed, MM_E2E_MESSAGES);
  const uint32_t messages = MessagesOf(generator);
  ASSERT_LT(messages, generator.message_count()) << "the rows repeat no message";
  Installation installation;
  WriteGeneratedStore(installation.LegacyStore("acct"), generator.message_count(), kSeed,
                      jetwriter::kLegacyStorePassword);

  EXPECT_EQ(installation.Convert("acct"), messages);
  EXPECT_FALSE(fs::exists(installation.LegacyStore("acct")));
  ExpectNewStoreHolds(installation.NewStore("acct"), generator);
  // The record says so: every row listed, each repeat of a message refused as present.
  const std::string record = (installation.AccountFolder("acct") / kOutcomeRecordName).string();
  AccountOutcome outcome;
  ASSERT_TRUE(ReadOutcomeRecord(record, outcome));
  EXPECT_EQ(outcome.account, "acct");
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.legacyStore, AccountOutcome::LegacyStore::kDeleted);
  EXPECT_EQ(outcome.problem.reason, OutcomeReason::kNone);
  EXPECT_EQ(outcome.listed, generator.message_count());
  EXPECT_TRUE(outcome.counted == -1 || outcome.counted == generator.message_count());
  EXPECT_EQ(outcome.distinct, messages);
  EXPECT_EQ(outcome.written, messages);
  EXPECT_EQ(outcome.held, generator.message_count() - messages);
  EXPECT_EQ(outcome.unreadable, 0);

  // A second call finds nothing to do and adds nothing.
  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_EQ(ReadNewStore(installation.NewStore("acct")).size(), messages);
  ASSERT_TRUE(ReadOutcomeRecord(record, outcome));
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.legacyStore, AccountOutcome::LegacyStore::kAbsent);
  EXPECT_EQ(outcome.written, 0);
}

TEST(MigrationEndToEnd, RerunOnTheSameLegacyStoreWritesNothingTwice) {
  // A legacy store that comes back (restored from a backup) after a complete migration: every
  // message is found in the new store, by its UIDL or by its content, non-ASCII ones included,
  // and the legacy store goes again.
  const jetwriter::MessageGenerator generator(kSeed, 300);
  Installation installation;
  const fs::path legacy = installation.LegacyStore("acct");
  WriteGeneratedStore(legacy, generator.message_count(), kSeed, jetwriter::kLegacyStorePassword);
  const fs::path backup = installation.Root() / "backup.003";
  fs::copy_file(legacy, backup);

  ASSERT_EQ(installation.Convert("acct"), MessagesOf(generator));
  EXPECT_FALSE(fs::exists(legacy));
  fs::copy_file(backup, legacy, fs::copy_options::overwrite_existing);
  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_FALSE(fs::exists(legacy));
  ExpectNewStoreHolds(installation.NewStore("acct"), generator);
}

// Texts arrive as UTF-8 whatever their characters; the message source as its
// bytes in the ANSI code page (Windows-1252 here) when it holds every
// character of it, as UTF-8 otherwise; a NULL column as an empty text, not
// the previous message's value.
TEST(MigrationEndToEnd, TextsArriveAsUtf8AndTheSourceInTheAnsiCodePageWhereItFits) {
  Installation installation;
  WriteLegacyMessages(
      installation.LegacyStore("acct"),
      {{"u1", "J\xc3\xb6rg \xe2\x82\xac \xe6\xbc\xa2", "caf\xc3\xa9 \xe6\xbc\xa2", false, 1234},
       {"u2", "", "plain", true, -5},
       {"u3", "s", "caf\xc3\xa9", false, 7}});
  EXPECT_EQ(installation.Convert("acct"), 3);
  EXPECT_FALSE(fs::exists(installation.LegacyStore("acct")));
  // A source with a character the ANSI code page lacks is kept as UTF-8.
  EXPECT_EQ(NewStoreRows(installation.NewStore("acct")),
            (std::vector<std::string>{
                "u1|J\xc3\xb6rg \xe2\x82\xac \xe6\xbc\xa2|caf\xc3\xa9 \xe6\xbc\xa2|1234||blob",
                "u2||plain|-5||blob", "u3|s|caf\xe9|7||blob"}));
}

// A later legacy store holding the same messages (a non-ASCII UIDL included)
// and one more adds only that one, and goes, since every message is in the new
// store.
TEST(MigrationEndToEnd, ALaterLegacyStoreAddsOnlyTheMessagesTheNewStoreLacks) {
  Installation installation;
  const std::vector<LegacyMessage> messages = {{"u1", "a", "m1", false, 1},
                                               {"\xc3\xbc-2", "b", "m2", false, 2}};
  WriteLegacyMessages(installation.LegacyStore("acct"), messages);
  EXPECT_EQ(installation.Convert("acct"), 2);
  WriteLegacyMessages(installation.LegacyStore("acct"),
                      {messages[1], {"u3", "c", "m3", false, 3}, messages[0]});
  EXPECT_EQ(installation.Convert("acct"), 1);
  EXPECT_FALSE(fs::exists(installation.LegacyStore("acct")));
  EXPECT_EQ(NewStoreRows(installation.NewStore("acct")).size(), 3u);
}

struct PasswordCase {
  const char* name;
  std::string storePassword;  // what the legacy file is protected with; empty: nothing
  bool migrates;
};

void PrintTo(const PasswordCase& c, std::ostream* out) { *out << c.name; }

class MigrationPassword : public testing::TestWithParam<PasswordCase> {};

TEST_P(MigrationPassword, OpensOnlyWithTheStorePassword) {
  const PasswordCase& c = GetParam();
  const uint32_t rows = 40;
  const uint32_t messages = MessagesOf(jetwriter::MessageGenerator(kSeed, rows));
  Installation installation;
  WriteGeneratedStore(installation.LegacyStore("acct"), rows, kSeed, c.storePassword);
  const std::string before = ReadFile(installation.LegacyStore("acct"));

  EXPECT_EQ(installation.Convert("acct"), c.migrates ? messages : 0);
  EXPECT_EQ(fs::exists(installation.LegacyStore("acct")), !c.migrates);
  // A legacy store that does not open stays as it was.
  if (!c.migrates) {
    EXPECT_EQ(ReadFile(installation.LegacyStore("acct")), before);
  }
  // The new store is made from the template whether or not the legacy store opened.
  ASSERT_TRUE(fs::exists(installation.NewStore("acct")));
  EXPECT_EQ(ReadNewStore(installation.NewStore("acct")).size(), c.migrates ? messages : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MigrationPassword,
    testing::Values(PasswordCase{"DefaultPassword", jetwriter::kLegacyStorePassword, true},
                    PasswordCase{"Unprotected", "", true},
                    PasswordCase{"OtherPassword", "other-password", false},
                    PasswordCase{"PasswordWithCaseChanged", "QB_STOREVAULTS_K71MW", false}),
    [](const testing::TestParamInfo<PasswordCase>& info) { return info.param.name; });

TEST(MigrationEndToEnd, KeepsTheLegacyStoreWhenItsListingFails) {
  // A Jet file without t_emails: the listing fails, so nothing proves the migration complete.
  Installation installation;
  const fs::path legacy = installation.LegacyStore("acct");
  fs::create_directories(legacy.parent_path());
  jetwriter::TableSpec table = jetwriter::LegacyStoreTable();
  table.name = "t_other";
  jetwriter::WriterOptions options;
  options.password = jetwriter::kLegacyStorePassword;
  std::string error;
  auto writer = jetwriter::JetWriter::Create(legacy.string(), table, options, &error);
  ASSERT_TRUE(writer) << error;
  const jetwriter::MessageGenerator generator(kSeed, 3);
  for (uint32_t index = 0; index < 3; ++index) {
    ASSERT_TRUE(writer->AppendRow(jetwriter::LegacyStoreRow(generator.Generate(index)), &error))
        << error;
  }
  ASSERT_TRUE(writer->Finish(&error)) << error;

  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_TRUE(fs::exists(legacy));
}

TEST(MigrationEndToEnd, AnEmptyLegacyTableIsACompleteMigration) {
  Installation installation;
  WriteGeneratedStore(installation.LegacyStore("acct"), 0, kSeed, jetwriter::kLegacyStorePassword);
  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_FALSE(fs::exists(installation.LegacyStore("acct")));
}

}  // namespace
