// Values that a migration could cut, replace or fail to recognise, and new stores whose table
// would let an insert be dropped or changed, through the built library (run by the host
// program), each followed by a rerun. Where the legacy store goes, the new store holds every
// legacy message exactly once, byte for byte as written below (texts whole as UTF-8, NULs
// included; the source as its Windows-1252 bytes only where every character has one, else as
// UTF-8) beside the host's own rows; where it stays, it is as it was and the new store holds
// nothing altered, duplicated or lost of the host's.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/endtoend/StoreFixture.h"
#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/LegacyStore.h"

namespace fs = std::filesystem;
using jetwriter::Value;

namespace {

using namespace std::string_literals;

// A legacy message: the columns a case varies; the others take fixed values.
struct Message {
  std::optional<std::string> uidl;  // nullopt: NULL
  std::string subject;              // UTF-8 (a lone surrogate written as its three-byte form)
  std::string source;               // UTF-8 likewise
  std::optional<std::string> cc = "cc@example.org";
};

// What the new store must hold of a message: its f_uidl, f_subject and f_mimetext bytes (the
// other columns are checked by their fixed values).
struct Stored {
  std::string uidl;
  std::string subject;
  std::string source;
};

std::vector<Value> LegacyCells(const Message& m, int id) {
  auto text = [](const std::optional<std::string>& t) {
    return t ? Value::Text(*t) : Value::Null();
  };
  return {Value::Int(id),
          text(m.uidl),
          Value::Text(m.subject),
          Value::Text("from@example.org"),
          Value::Text("to@example.org"),
          text(m.cc),
          Value::Text(""),
          Value::Int(1700000000 + id),
          Value::Int(static_cast<int64_t>(m.source.size())),
          Value::Text(m.source),
          Value::Int(3),
          Value::Int(1),
          Value::Int(0),
          Value::Text("history"),
          Value::Text(""),
          Value::Int(1),
          Value::Int(0)};
}

// SQL run on the new store before the migration: a host's own rows or schema.
struct CaseSetup {
  std::string schema;  // replaces t_emails when not empty
  std::string rows;    // statements run after it
};

enum class Outcome { kEverything, kKept };

struct ExactCase {
  const char* name;
  std::vector<Message> legacy;
  CaseSetup setup;
  Outcome outcome;
  std::vector<Stored> stored;  // kEverything: the rows the migration adds, in order
  // Changes the written legacy file (its first data page of t_emails given); may be null.
  std::function<void(std::string& file, size_t page)> damage = nullptr;
};

// Jet 4: the first data page of the one user table (the page whose owner is a definition page
// other than the catalog's, page 2); 0 when there is none.
size_t FirstDataPage(const std::string& file) {
  constexpr size_t kPage = 4096;
  auto load32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(file[at]) |
                                 static_cast<uint8_t>(file[at + 1]) << 8 |
                                 static_cast<uint8_t>(file[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(file[at + 3])) << 24);
  };
  for (size_t page = 3; page < file.size() / kPage; ++page) {
    const uint32_t owner = load32(page * kPage + 4);
    if (file[page * kPage] == 0x01 && owner != 2 && owner < file.size() / kPage &&
        file[owner * kPage] == 0x02) {
      return page;
    }
  }
  return 0;
}

void PrintTo(const ExactCase& c, std::ostream* out) { *out << c.name; }

const std::string kTemplateColumns =
    "f_uidl TEXT, f_subject TEXT, f_from TEXT, f_to TEXT, f_cc TEXT, f_bcc TEXT, f_date INTEGER, "
    "f_size INTEGER, f_folderid INTEGER, f_read INTEGER, f_attachmentcount INTEGER, "
    "f_history TEXT, f_tag TEXT, f_hasbody INTEGER, f_deleted INTEGER, f_mimetext BLOB";

std::string TableWith(const std::string& idColumn, const std::string& columns,
                      const std::string& tail = "") {
  return "CREATE TABLE t_emails (" + idColumn + ", " + columns + tail + ")";
}

// The template's table with one stored column declared as `declaration` instead.
std::string TableDeclaring(const std::string& column, const std::string& declaration) {
  std::string columns = kTemplateColumns;
  const size_t at = columns.find(column + " ");
  const size_t end = columns.find(',', at);
  columns.replace(at, (end == std::string::npos ? columns.size() : end) - at, declaration);
  return TableWith("f_id INTEGER PRIMARY KEY", columns);
}

// A host row equal to legacy message `m` (id `id`) but for NULLs where the legacy row holds
// empty texts.
std::string HostRowOf(const std::string& uidl, const std::string& cc, int id,
                      const std::string& source) {
  return "INSERT INTO t_emails (f_uidl, f_subject, f_from, f_to, f_cc, f_bcc, f_date, f_size, "
         "f_folderid, f_read, f_attachmentcount, f_history, f_tag, f_hasbody, f_deleted, "
         "f_mimetext) VALUES (" +
         uidl + ", 'draft', 'from@example.org', 'to@example.org', " + cc + ", NULL, " +
         std::to_string(1700000000 + id) + ", " + std::to_string(source.size()) +
         ", 3, 1, 0, 'history', NULL, 1, 0, CAST('" + source + "' AS BLOB));";
}

const std::string kCyrillic = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // Привет
const std::string kCjk = "\xe4\xbd\xa0\xe5\xa5\xbd";                               // 你好
const std::string kLoneHigh = "\xed\xa0\xbd";  // U+D83D alone, as the legacy text holds it
const std::string kReplacement = "\xef\xbf\xbd";

std::vector<ExactCase> Cases() {
  const std::string longSource = "\0"s + std::string(4000, 'x');
  return {
      {"NulInsideASubject",
       {{"u1", "before\0after"s, "body"}},
       {},
       Outcome::kEverything,
       {{"u1", "before\0after"s, "body"}}},
      {"SourceStartingWithNul",
       {{"u1", "s", longSource}},
       {},
       Outcome::kEverything,
       {{"u1", "s", longSource}}},
      {"SourceInWindows1252",
       {{"u1", "s", "caf\xc3\xa9 \xe2\x82\xac"}},
       {},
       Outcome::kEverything,
       {{"u1", "s", "caf\xe9 \x80"}}},
      {"SourcesOutsideTheCodePage",
       {{"u1", "s", "Subject: " + kCyrillic}, {"u2", "s", kCjk + " mail"}},
       {},
       Outcome::kEverything,
       {{"u1", "s", "Subject: " + kCyrillic}, {"u2", "s", kCjk + " mail"}}},
      {"SubjectCutInsideASurrogatePair",
       {{"u1", "cut " + kLoneHigh, "body"}},
       {},
       Outcome::kEverything,
       {{"u1", "cut " + kReplacement, "body"}}},
      {"DraftsDifferingOnlyOutsideTheCodePage",
       {{std::nullopt, "draft", kCyrillic}, {std::nullopt, "draft", kCjk + kCjk}},
       {},
       Outcome::kEverything,
       {{"", "draft", kCyrillic}, {"", "draft", kCjk + kCjk}}},
      {"HostDraftWithNullUidl",
       {{std::nullopt, "draft", "body", ""}},
       {"", HostRowOf("NULL", "''", 1, "body")},
       Outcome::kEverything,
       {}},
      {"HostDraftWithNullCc",
       {{"", "draft", "body", ""}},
       {"", HostRowOf("''", "NULL", 1, "body")},
       Outcome::kEverything,
       {}},
      {"UidlUniqueOnConflictIgnore",
       {{"abc", "s", "body"}},
       {TableWith("f_id INTEGER PRIMARY KEY", kTemplateColumns,
                  ", UNIQUE (f_uidl) ON CONFLICT IGNORE"),
        HostRowOf("'abc'", "''", 9, "host")},
       Outcome::kKept,
       {}},
      {"UidlReplacedWithoutRegardToCase",
       {{"ABC", "s", "body"}},
       {TableDeclaring("f_uidl", "f_uidl TEXT UNIQUE ON CONFLICT REPLACE COLLATE NOCASE"),
        HostRowOf("'abc'", "''", 9, "host")},
       Outcome::kKept,
       {}},
      {"NumericSubject",
       {{"u1", "0042", "body"}},
       {TableDeclaring("f_subject", "f_subject NUMERIC"), ""},
       Outcome::kKept,
       {}},
      {"IdNotTheRowid",
       {{"u1", "s", "body"}},
       {TableWith("f_id INT PRIMARY KEY", kTemplateColumns), ""},
       Outcome::kKept,
       {}},
      {"IntegerUidl",
       {{"u1", "s", "body"}},
       {TableDeclaring("f_uidl", "f_uidl INTEGER"), ""},
       Outcome::kKept,
       {}},
      {"ZeroedDataPage",
       {{"u1", "s", "one"}, {"u2", "s", "two"}, {"u3", "s", "three"}},
       {},
       Outcome::kKept,
       {},
       [](std::string& file, size_t page) { file.replace(page * 4096, 4096, 4096, '\0'); }},
      {"DataPageClaimingNoRows",
       {{"u1", "s", "one"}, {"u2", "s", "two"}, {"u3", "s", "three"}},
       {},
       Outcome::kKept,
       {},
       [](std::string& file, size_t page) { file.replace(page * 4096 + 12, 2, 2, '\0'); }},
      {"TriggerIgnoringInserts",
       {{"u1", "s", "body"}},
       {"", "CREATE TRIGGER drop_all BEFORE INSERT ON t_emails BEGIN SELECT RAISE(IGNORE); END;"},
       Outcome::kKept,
       {}},
  };
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RunSql(const fs::path& store, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error == nullptr ? "" : error;
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(code, SQLITE_OK) << message << "\n" << sql;
}

// A stored row's column by name.
const std::string& Column(const StoredRow& row, const std::string& name) {
  for (size_t n = 0; n < kNewStoreColumns.size(); ++n) {
    if (kNewStoreColumns[n] == name) return row.values[n];
  }
  static const std::string none;
  return none;
}

class ExactMigration : public testing::TestWithParam<ExactCase> {
 protected:
  void SetUp() override {
    const ExactCase& c = GetParam();
    m_legacy = m_installation.LegacyStore("acct");
    m_new = m_installation.NewStore("acct");
    fs::create_directories(m_legacy.parent_path());
    jetwriter::WriterOptions options;
    options.password = jetwriter::kLegacyStorePassword;
    std::string error;
    auto writer = jetwriter::JetWriter::Create(m_legacy.string(), jetwriter::LegacyStoreTable(),
                                               options, &error);
    ASSERT_TRUE(writer) << error;
    for (size_t n = 0; n < c.legacy.size(); ++n) {
      ASSERT_TRUE(writer->AppendRow(LegacyCells(c.legacy[n], static_cast<int>(n) + 1), &error))
          << error;
    }
    ASSERT_TRUE(writer->Finish(&error)) << error;
    m_legacyBytes = ReadBytes(m_legacy);
    if (c.damage) {
      const size_t page = FirstDataPage(m_legacyBytes);
      ASSERT_NE(page, 0u);
      c.damage(m_legacyBytes, page);
      std::ofstream(m_legacy, std::ios::binary | std::ios::trunc) << m_legacyBytes;
    }

    fs::copy_file(MM_TEMPLATE_PATH, m_new);
    fs::permissions(m_new, fs::perms::owner_write, fs::perm_options::add);
    if (!c.setup.schema.empty()) {
      ASSERT_NO_FATAL_FAILURE(RunSql(m_new, "DROP TABLE t_emails; " + c.setup.schema));
    }
    if (!c.setup.rows.empty()) {
      ASSERT_NO_FATAL_FAILURE(RunSql(m_new, c.setup.rows));
    }
    m_hostRows = ReadNewStore(m_new);
  }

  // The new store holds the host's rows as they were, then exactly `added`.
  void ExpectHostRowsThen(const std::vector<Stored>& added) {
    const std::vector<StoredRow> rows = ReadNewStore(m_new);
    ASSERT_EQ(rows.size(), m_hostRows.size() + added.size());
    for (size_t n = 0; n < m_hostRows.size(); ++n) {
      EXPECT_EQ(rows[n].values, m_hostRows[n].values) << "host row " << n << " changed";
    }
    for (size_t n = 0; n < added.size(); ++n) {
      const StoredRow& row = rows[m_hostRows.size() + n];
      EXPECT_EQ(Column(row, "f_uidl"), added[n].uidl) << "row " << n;
      EXPECT_EQ(Column(row, "f_subject"), added[n].subject) << "row " << n;
      EXPECT_EQ(Column(row, "f_mimetext"), added[n].source) << "row " << n;
      EXPECT_EQ(Column(row, "f_cc"), GetParam().legacy[n].cc.value_or("")) << "row " << n;
    }
  }

  Installation m_installation;
  fs::path m_legacy;
  fs::path m_new;
  std::string m_legacyBytes;
  std::vector<StoredRow> m_hostRows;
};

TEST_P(ExactMigration, KeepsEveryValueWholeOrKeepsTheLegacyStore) {
  const ExactCase& c = GetParam();
  const int64_t written = m_installation.Convert("acct");
  if (c.outcome == Outcome::kEverything) {
    EXPECT_EQ(written, static_cast<int64_t>(c.stored.size()));
    EXPECT_FALSE(fs::exists(m_legacy)) << "the migration did not complete";
    ExpectHostRowsThen(c.stored);
    // The legacy store put back: every message is recognised, none is written again.
    std::ofstream(m_legacy, std::ios::binary) << m_legacyBytes;
    EXPECT_EQ(m_installation.Convert("acct"), 0);
    EXPECT_FALSE(fs::exists(m_legacy));
    ExpectHostRowsThen(c.stored);
    return;
  }
  EXPECT_EQ(written, 0);
  ASSERT_TRUE(fs::exists(m_legacy)) << "the legacy store went although the writes were not kept";
  EXPECT_EQ(ReadBytes(m_legacy), m_legacyBytes);
  ExpectHostRowsThen({});
  // A rerun meets the same store and comes to the same.
  EXPECT_EQ(m_installation.Convert("acct"), 0);
  EXPECT_EQ(ReadBytes(m_legacy), m_legacyBytes);
  ExpectHostRowsThen({});
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactMigration, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ExactCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
