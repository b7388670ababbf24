// Whole migrations through mailmigrate-run --root: a password-protected legacy
// store written with the Jet writer, migrated into the template new store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/ChildProcess.h"
#include "tests/common/TempFolder.h"
#include "tools/jetwriter/JetWriter.h"

namespace fs = std::filesystem;
using jetwriter::ColumnType;
using jetwriter::Value;

namespace {

const char kPassword[] = "qb_storevaults_k71mw";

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

void WriteLegacyStore(const fs::path& path, const std::vector<LegacyMessage>& messages,
                      const std::string& password = kPassword) {
  jetwriter::WriterOptions options;
  options.password = password;
  std::string error;
  auto writer = jetwriter::JetWriter::Create(path.string(), LegacyTable(), options, &error);
  ASSERT_TRUE(writer) << error;
  for (const LegacyMessage& m : messages) {
    const std::vector<Value> row = {
        Value::Null(),          Value::Text(m.uidl),
        m.nullSubject ? Value::Null() : Value::Text(m.subject),
        Value::Text("from"),    Value::Text("to"), Value::Null(), Value::Null(),
        Value::Int(m.date),     Value::Int(100),   Value::Text(m.mimetext),
        Value::Int(1),          Value::Int(0),     Value::Int(0), Value::Null(),
        Value::Text("tag"),     Value::Int(1),     Value::Int(0)};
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

class AccountMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(AccountFolder());
    fs::copy_file(MM_TEMPLATE_PATH, Root() / "mail" / "mail.004");
  }
  const fs::path& Root() const { return m_root.Path(); }
  fs::path AccountFolder() const { return Root() / "mail" / "acct"; }
  fs::path Legacy() const { return AccountFolder() / "mail.003"; }
  fs::path NewStore() const { return AccountFolder() / "mail.004"; }

  std::string Migrate() {
    const ChildResult run = RunProgram(MM_HOST_PATH, {"--root", Root().string(), "acct"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run.out;
  }

  TempFolder m_root;
};

// Texts arrive as UTF-8 whatever their characters; the message source as its
// bytes in the ANSI code page (Windows-1252 here, '?' for what it lacks); a
// NULL column as an empty text, not the previous message's value.
TEST_F(AccountMigrationTest, MovesEveryMessageAndRemovesTheLegacyStore) {
  WriteLegacyStore(Legacy(), {{"u1", "J\xc3\xb6rg \xe2\x82\xac \xe6\xbc\xa2", "caf\xc3\xa9 \xe6\xbc\xa2",
                               false, 1234},
                              {"u2", "", "plain", true, -5}});
  EXPECT_EQ(Migrate(), "2\n");
  EXPECT_FALSE(fs::exists(Legacy()));
  EXPECT_EQ(NewStoreRows(NewStore()),
            (std::vector<std::string>{
                "u1|J\xc3\xb6rg \xe2\x82\xac \xe6\xbc\xa2|caf\xe9 ?|1234||blob",
                "u2||plain|-5||blob"}));
}

// A second legacy store holding the same messages (non-ASCII UIDL included)
// adds nothing, and goes, since every message is in the new store.
TEST_F(AccountMigrationTest, AddsNothingTwice) {
  const std::vector<LegacyMessage> messages = {{"u1", "a", "m1", false, 1},
                                               {"\xc3\xbc-2", "b", "m2", false, 2}};
  WriteLegacyStore(Legacy(), messages);
  EXPECT_EQ(Migrate(), "2\n");
  WriteLegacyStore(Legacy(), {messages[1], {"u3", "c", "m3", false, 3}, messages[0]});
  EXPECT_EQ(Migrate(), "1\n");
  EXPECT_FALSE(fs::exists(Legacy()));
  EXPECT_EQ(NewStoreRows(NewStore()).size(), 3u);
}

// A legacy store the library cannot open stays as it is, with an empty new
// store beside it.
TEST_F(AccountMigrationTest, KeepsALegacyStoreItCannotOpen) {
  WriteLegacyStore(Legacy(), {{"u1", "a", "m1", false, 1}}, "another password");
  const std::string before = ReadFile(Legacy());
  EXPECT_EQ(Migrate(), "0\n");
  EXPECT_EQ(ReadFile(Legacy()), before);
  EXPECT_TRUE(NewStoreRows(NewStore()).empty());
  EXPECT_TRUE(fs::exists(NewStore()));
}

}  // namespace
