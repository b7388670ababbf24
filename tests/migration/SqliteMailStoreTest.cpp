#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "migration/MessageDigest.h"
#include "migration/SqliteMailStore.h"
#include "migration/StoredColumns.h"
#include "migration/WriteGroup.h"
#include "tests/common/TempFolder.h"
#include "tests/reliability/FaultInjectingVfs.h"

namespace fs = std::filesystem;

namespace {

// Paths as the store and SQLite take them: narrow strings.
std::string Narrow(const fs::path& path) { return path.string(); }

// A second connection to the store's file, for setting up and inspecting it.
class Database {
 public:
  explicit Database(const fs::path& path) {
    if (sqlite3_open_v2(Narrow(path).c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
    }
  }
  ~Database() { sqlite3_close(m_db); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(m_db);
  }

  // One column of every row, each value as "<type>:<bytes>" ("null" for NULL).
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      values.push_back(Value(statement, 0));
    }
    sqlite3_finalize(statement);
    return values;
  }

  static std::string Value(sqlite3_stmt* statement, int column) {
    const int type = sqlite3_column_type(statement, column);
    if (type == SQLITE_NULL) return "null";
    if (type == SQLITE_INTEGER) {
      return "int:" + std::to_string(sqlite3_column_int64(statement, column));
    }
    const void* data = type == SQLITE_BLOB ? sqlite3_column_blob(statement, column)
                                           : sqlite3_column_text(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    const std::string bytes = size > 0 ? std::string(static_cast<const char*>(data), size) : "";
    return (type == SQLITE_BLOB ? "blob:" : "text:") + bytes;
  }

  sqlite3* Handle() const { return m_db; }

 private:
  sqlite3* m_db = nullptr;
};

// Whether this process holds the file open; false where that cannot be seen.
bool FileIsOpen(const fs::path& file) {
#if defined(__linux__)
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    if (fs::equivalent(fs::read_symlink(entry.path(), ignored), file, ignored)) return true;
  }
#else
  (void)file;
#endif
  return false;
}

MailRecord RecordWithUidl(const std::string& uidl) {
  MailRecord record;
  record.f_uidl = uidl;
  return record;
}

// A new store file made from the schema the template is built from.
class SqliteMailStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Database db(StorePath());
    db.Exec(ReadFile(MM_STORE_SCHEMA));
  }

  fs::path StorePath() const { return m_folder.Path() / "mail.004"; }

  // Adds rows holding these UIDLs, as an earlier run would have left them.
  void AddRows(const std::vector<std::string>& uidls) {
    Database db(StorePath());
    for (const std::string& uidl : uidls) {
      db.Exec("INSERT INTO t_emails (f_uidl) VALUES ('" + uidl + "')");
    }
  }

  std::vector<std::string> StoredUidls() {
    return Database(StorePath()).Column("SELECT f_uidl FROM t_emails ORDER BY f_id");
  }

  TempFolder m_folder;
};

TEST_F(SqliteMailStoreTest, OpenOfAMissingFileFailsAndCreatesNothing) {
  const fs::path missing = m_folder.Path() / "absent" / "mail.004";
  const fs::path missingHere = m_folder.Path() / "mail.missing";
  for (const fs::path& path : {missing, missingHere}) {
    CSqliteMailStore store;
    EXPECT_FALSE(store.Open(Narrow(path).c_str()));
    EXPECT_FALSE(store.WriteMail(RecordWithUidl("u")));
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(SqliteMailStoreTest, RefusesUidlsItHoldsAndRemembersThoseItWrites) {
  AddRows({"U1", "U2"});
  CSqliteMailStore store;
  EXPECT_FALSE(store.HoldsUidl("U1"));
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  EXPECT_TRUE(store.HoldsUidl("U1"));
  EXPECT_FALSE(store.HoldsUidl("U3"));

  EXPECT_FALSE(store.WriteMail(RecordWithUidl("U1")));
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kAlreadyPresent);

  EXPECT_TRUE(store.WriteMail(RecordWithUidl("U3")));
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kDone);
  EXPECT_TRUE(store.HoldsUidl("U3"));

  EXPECT_FALSE(store.WriteMail(RecordWithUidl("U3")));
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kAlreadyPresent);

  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(store.CommittedCount(), 1);
  EXPECT_EQ(StoredUidls(), (std::vector<std::string>{"text:U1", "text:U2", "text:U3"}));
  // A closed store writes nothing, so it holds nothing either.
  store.Close();
  EXPECT_FALSE(store.HoldsUidl("U1"));
}

// UIDLs are equal only when their bytes are: each pair is two messages.
TEST_F(SqliteMailStoreTest, UidlsMatchOnlyByteForByte) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"abc", "ABC"}, {"abc", "abc "}, {"", " "}, {"caf\xc3\xa9", "cafe"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE("'" + pair.first + "' / '" + pair.second + "'");
    TempFolder folder;
    const fs::path path = folder.Path() / "mail.004";
    Database(path).Exec(ReadFile(MM_STORE_SCHEMA));
    CSqliteMailStore store;
    ASSERT_TRUE(store.Open(Narrow(path).c_str()));
    EXPECT_TRUE(store.WriteMail(RecordWithUidl(pair.first)));
    EXPECT_TRUE(store.WriteMail(RecordWithUidl(pair.second)));
    EXPECT_FALSE(store.WriteMail(RecordWithUidl(pair.first)));
    EXPECT_FALSE(store.WriteMail(RecordWithUidl(pair.second)));
  }
}

// UIDLs are UTF-8 in the record and in the file, so one with characters
// outside ASCII is recognised after the file is opened again.
TEST_F(SqliteMailStoreTest, RecognisesANonAsciiUidlAfterReopening) {
  const MailRecord record = RecordWithUidl("\xc3\xbc-\xe2\x82\xac-1");
  {
    CSqliteMailStore store;
    ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
    ASSERT_TRUE(store.WriteMail(record));
  }
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  EXPECT_FALSE(store.WriteMail(record));
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kAlreadyPresent);
  EXPECT_EQ(StoredUidls().size(), 1u);
}

// Every member lands in its column as it stands; once flushed, another
// connection sees the row while the store is still open.
TEST_F(SqliteMailStoreTest, StoresEveryMemberAsItStands) {
  MailRecord record;
  record.f_id = 777;
  record.f_uidl = "uidl-1";
  record.f_subject = "It's \"quoted\"; 100% sure";
  record.f_from = "J\xc3\xb6rg <j@example.org>";
  record.f_to = "\xe6\xbc\xa2\xe5\xad\x97";
  record.f_cc = "cc'; DROP TABLE t_emails; --";
  record.f_bcc = "%s%d%n";
  record.f_date = -1234567890;
  record.f_size = 2147483647;
  record.f_mimetext = "Subject: caf\xe9\r\n\r\n\x80\x81\xff body";
  record.f_folderid = -2147483647 - 1;
  record.f_read = 1;
  record.f_attachmentcount = 3;
  record.f_history = "h";
  record.f_tag = "t";
  record.f_hasbody = -1;
  record.f_deleted = 0;

  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.WriteMail(record));
  ASSERT_TRUE(store.Flush());

  Database db(StorePath());
  const std::vector<std::pair<const char*, std::string>> expected = {
      {"f_id", "int:1"},
      {"f_uidl", "text:" + record.f_uidl},
      {"f_subject", "text:" + record.f_subject},
      {"f_from", "text:" + record.f_from},
      {"f_to", "text:" + record.f_to},
      {"f_cc", "text:" + record.f_cc},
      {"f_bcc", "text:" + record.f_bcc},
      {"f_date", "int:-1234567890"},
      {"f_size", "int:2147483647"},
      {"f_mimetext", "blob:" + record.f_mimetext},
      {"f_folderid", "int:-2147483648"},
      {"f_read", "int:1"},
      {"f_attachmentcount", "int:3"},
      {"f_history", "text:h"},
      {"f_tag", "text:t"},
      {"f_hasbody", "int:-1"},
      {"f_deleted", "int:0"},
  };
  for (const auto& column : expected) {
    EXPECT_EQ(db.Column(std::string("SELECT ") + column.first + " FROM t_emails"),
              std::vector<std::string>{column.second})
        << column.first;
  }
}

TEST_F(SqliteMailStoreTest, StoresEmptyMembersAsEmptyValuesNotNull) {
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.WriteMail(MailRecord()));
  ASSERT_TRUE(store.Flush());
  Database db(StorePath());
  for (const char* column :
       {"f_uidl", "f_subject", "f_from", "f_to", "f_cc", "f_bcc", "f_history", "f_tag"}) {
    EXPECT_EQ(db.Column(std::string("SELECT ") + column + " FROM t_emails"),
              std::vector<std::string>{"text:"})
        << column;
  }
  EXPECT_EQ(db.Column("SELECT f_mimetext FROM t_emails"), std::vector<std::string>{"blob:"});
}

// A file SQLite opens but cannot read messages from takes no message, and is
// left as it was.
TEST_F(SqliteMailStoreTest, WritesNothingIntoAFileWithoutTheMessageTable) {
  const fs::path notADatabase = m_folder.Path() / "text.004";
  WriteFile(notADatabase, "this is not a database, just some text of a fair length\n");
  const fs::path otherTable = m_folder.Path() / "other.004";
  Database(otherTable).Exec("CREATE TABLE t_other (x)");
  for (const fs::path& path : {notADatabase, otherTable}) {
    SCOPED_TRACE(path.filename().string());
    const std::string before = ReadFile(path);
    CSqliteMailStore store;
    store.Open(Narrow(path).c_str());
    EXPECT_FALSE(store.WriteMail(RecordWithUidl("u")));
    EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kFailed);
    store.Close();
    EXPECT_EQ(ReadFile(path), before);
  }
}

// While another connection holds the file locked the store can neither check
// the table nor load the UIDLs present; it must then write nothing at all, or
// a message already there would be written a second time once the lock is
// gone.
TEST_F(SqliteMailStoreTest, WritesNothingWhenTheUidlsCouldNotBeLoaded) {
  AddRows({"U1"});
  Database other(StorePath());
  other.Exec("BEGIN EXCLUSIVE");
  CSqliteMailStore store;
  EXPECT_FALSE(store.Open(Narrow(StorePath()).c_str()));
  EXPECT_EQ(store.SchemaProblem(), StoreSchemaProblem::kUnreadable);
  other.Exec("COMMIT");

  EXPECT_FALSE(store.HoldsUidl("U1"));
  EXPECT_FALSE(store.WriteMail(RecordWithUidl("U1")));
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kFailed);
  EXPECT_FALSE(store.WriteMail(RecordWithUidl("U2")));
  EXPECT_EQ(StoredUidls(), std::vector<std::string>{"text:U1"});
}

// One store opened on one file after another writes each message into the
// file open at the time, and lets go of the file it closed.
TEST_F(SqliteMailStoreTest, WritesIntoTheFileOpenAtTheTime) {
  const fs::path second = m_folder.Path() / "second.004";
  Database(second).Exec(ReadFile(MM_STORE_SCHEMA));
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.WriteMail(RecordWithUidl("U1")));
  ASSERT_TRUE(store.Open(Narrow(second).c_str()));
  ASSERT_TRUE(store.WriteMail(RecordWithUidl("U2")));
  EXPECT_FALSE(FileIsOpen(StorePath()));
  store.Close();
  EXPECT_FALSE(FileIsOpen(second));
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.WriteMail(RecordWithUidl("U3")));
  store.Close();
  EXPECT_EQ(StoredUidls(), (std::vector<std::string>{"text:U1", "text:U3"}));
  EXPECT_EQ(Database(second).Column("SELECT f_uidl FROM t_emails"),
            std::vector<std::string>{"text:U2"});
}

// A write that meets a lock fails at once (no waiting) and is not remembered:
// the same message is written once the lock is gone.
TEST_F(SqliteMailStoreTest, AWriteThatMeetsALockFailsAndCanBeRepeated) {
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  {
    Database other(StorePath());
    other.Exec("BEGIN EXCLUSIVE");
    EXPECT_FALSE(store.WriteMail(RecordWithUidl("U1")));
    EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kFailed);
    other.Exec("COMMIT");
  }
  EXPECT_TRUE(store.WriteMail(RecordWithUidl("U1")));
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(StoredUidls(), std::vector<std::string>{"text:U1"});
}

MailRecord Draft(const std::string& uidl, const std::string& subject) {
  MailRecord record = RecordWithUidl(uidl);
  record.f_subject = subject;
  record.f_mimetext = "Subject: " + subject + "\r\n\r\nbody";
  record.f_size = 24;
  return record;
}

// A message whose UIDL is empty, or one of the shared ones, is held when a
// message equal in every stored column is, in this run or from the file;
// a difference in any one column makes it another message.
TEST_F(SqliteMailStoreTest, RecognisesMessagesWithoutAUsableUidlByTheirContent) {
  const MailRecord draft = Draft("", "draft");
  const MailRecord copy = Draft("shared", "filed twice");
  MailRecord otherFolder = copy;
  otherFolder.f_folderid = 4;
  MailRecord otherBody = draft;
  otherBody.f_mimetext += "!";
  MailRecord otherRead = draft;
  otherRead.f_read = 1;
  {
    CSqliteMailStore store;
    store.IdentifyByContent({"shared"}, false);
    ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
    for (const MailRecord* record :
         std::vector<const MailRecord*>{&draft, &copy, &otherFolder, &otherBody, &otherRead}) {
      EXPECT_TRUE(store.WriteMail(*record)) << record->f_subject;
    }
    for (const MailRecord* record : std::vector<const MailRecord*>{&draft, &copy, &otherFolder}) {
      EXPECT_FALSE(store.WriteMail(*record)) << record->f_subject;
      EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kAlreadyPresent);
    }
    EXPECT_TRUE(store.HoldsContent(DigestOfRecord(otherRead)));
  }
  CSqliteMailStore store;
  store.IdentifyByContent({"shared"}, false);
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  for (const MailRecord* record :
       std::vector<const MailRecord*>{&draft, &copy, &otherFolder, &otherBody, &otherRead}) {
    EXPECT_TRUE(store.HoldsContent(DigestOfRecord(*record)));
    EXPECT_FALSE(store.WriteMail(*record));
  }
  EXPECT_EQ(StoredUidls().size(), 5u);
}

// The SQL literal of each stored column of a record, as a host would write it.
class LiteralVisitor {
 public:
  bool Text(const std::string& text) {
    std::string literal = "'";
    for (char c : text) literal += c == '\'' ? std::string("''") : std::string(1, c);
    m_literals.push_back(literal + "'");
    return true;
  }
  bool Integer(int32_t value) {
    m_literals.push_back(std::to_string(value));
    return true;
  }
  bool Blob(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string literal = "X'";
    for (unsigned char c : bytes) literal += std::string{kHex[c >> 4], kHex[c & 15]};
    m_literals.push_back(literal + "'");
    return true;
  }
  std::vector<std::string> m_literals;
};

// Inserts the record's row as a host writes it, with `literal` in place of
// the value of `column` ("*": of every stored column).
void InsertHostRow(const fs::path& path, const MailRecord& record, const std::string& column,
                   const std::string& literal) {
  LiteralVisitor literals;
  VisitStoredColumns(record, literals);
  std::string names;
  std::string values;
  for (size_t n = 0; n < kStoredColumnCount; ++n) {
    const bool replaced = column == "*" || column == kStoredColumnNames[n];
    names += std::string(n == 0 ? "" : ", ") + kStoredColumnNames[n];
    values += (n == 0 ? "" : ", ") + (replaced ? literal : literals.m_literals[n]);
  }
  Database(path).Exec("INSERT INTO t_emails (" + names + ") VALUES (" + values + ")");
}

// A host's row holds NULL where the store writes an empty value: it is the
// message whose member is empty there, recognised as held when written and
// by a store opened afresh (as the proof of arrival opens it). A value of
// another kind, even an empty one, still makes another message.
TEST_F(SqliteMailStoreTest, AHostRowsNullIsTheEmptyValueOfItsColumn) {
  MailRecord draft = Draft("", "draft");
  draft.f_date = 0;
  MailRecord empty;
  struct Case {
    const char* column;
    const char* stored;
    const MailRecord& record;
    bool held;
  };
  const Case cases[] = {
      {"f_uidl", "NULL", draft, true},    {"f_cc", "NULL", draft, true},
      {"f_date", "NULL", draft, true},    {"f_mimetext", "NULL", empty, true},
      {"*", "NULL", empty, true},         {"f_cc", "X''", draft, false},
      {"f_mimetext", "''", empty, false}, {"f_date", "'0x'", draft, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.stored);
    TempFolder folder;
    const fs::path path = folder.Path() / "mail.004";
    Database(path).Exec(ReadFile(MM_STORE_SCHEMA));
    InsertHostRow(path, c.record, c.column, c.stored);
    const MessageDigest digest = DigestOfRecord(c.record);
    {
      CSqliteMailStore store;
      ASSERT_TRUE(store.Open(Narrow(path).c_str()));
      EXPECT_EQ(store.HoldsContent(digest), c.held);
      EXPECT_EQ(store.WriteMail(c.record), !c.held);
      EXPECT_EQ(store.LastOutcome(),
                c.held ? MailStoreOutcome::kAlreadyPresent : MailStoreOutcome::kDone);
    }
    EXPECT_EQ(Database(path).Column("SELECT f_id FROM t_emails").size(), c.held ? 1u : 2u);
    CSqliteMailStore reopened;
    ASSERT_TRUE(reopened.Open(Narrow(path).c_str()));
    EXPECT_TRUE(reopened.HoldsContent(digest));
  }
}

// A row whose UIDL is a blob holds another message than one whose UIDL is
// the text of the same bytes, also when the store learns of the row as it
// opens, with the rule already known.
TEST_F(SqliteMailStoreTest, AUidlOfAnotherKindMakesAnotherMessage) {
  const MailRecord copy = Draft("shared", "filed twice");
  {
    CSqliteMailStore store;
    ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
    ASSERT_TRUE(store.WriteMail(copy));
  }
  Database(StorePath()).Exec("UPDATE t_emails SET f_uidl = CAST(f_uidl AS BLOB)");
  CSqliteMailStore store;
  store.IdentifyByContent({"shared"}, false);
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  EXPECT_FALSE(store.HoldsContent(DigestOfRecord(copy)));
  EXPECT_TRUE(store.WriteMail(copy));
  EXPECT_FALSE(store.WriteMail(copy));
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(StoredUidls(), (std::vector<std::string>{"blob:shared", "text:shared"}));
}

// A message written with the digest its caller took is held as one written
// without: offered again either way it is refused, and a store opened
// afresh finds it by the digest of its stored row. Each case writes its own
// message first one way, then offers it again the other way or the same.
TEST_F(SqliteMailStoreTest, AHandedDigestIdentifiesTheMessageAsATakenOneDoes) {
  struct Case {
    const char* uidl;
    bool firstWithDigest;
    bool againWithDigest;
  };
  const Case cases[] = {{"", true, false},
                        {"", false, true},
                        {"", true, true},
                        {"shared", true, false},
                        {"shared", false, true},
                        // Identified by its UIDL: the digest plays no part.
                        {"own", true, true}};
  std::vector<MailRecord> records;
  for (const Case& c : cases) {
    records.push_back(Draft(c.uidl, "case " + std::to_string(records.size())));
  }
  // Offers the record, with its digest or without.
  const auto offer = [](CSqliteMailStore& store, const MailRecord& record, bool withDigest) {
    return withDigest ? store.WriteMailWithDigest(record, DigestOfRecord(record))
                      : store.WriteMail(record);
  };
  {
    CSqliteMailStore store;
    store.IdentifyByContent({"shared"}, false);
    ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
    for (size_t n = 0; n < records.size(); ++n) {
      SCOPED_TRACE(records[n].f_subject);
      EXPECT_TRUE(offer(store, records[n], cases[n].firstWithDigest));
      EXPECT_FALSE(offer(store, records[n], cases[n].againWithDigest));
      EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kAlreadyPresent);
    }
  }
  CSqliteMailStore store;
  store.IdentifyByContent({"shared"}, false);
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  for (size_t n = 0; n < records.size(); ++n) {
    SCOPED_TRACE(records[n].f_subject);
    EXPECT_EQ(store.HoldsContent(DigestOfRecord(records[n])), std::string(cases[n].uidl) != "own");
    EXPECT_FALSE(offer(store, records[n], true));
    EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kAlreadyPresent);
  }
  EXPECT_EQ(StoredUidls().size(), records.size());
}

// Under the rule "every record by content", even distinct UIDLs do not make
// equal messages two, and equal UIDLs do not make different messages one.
TEST_F(SqliteMailStoreTest, CanRecogniseEveryMessageByItsContent) {
  CSqliteMailStore store;
  store.IdentifyByContent({}, true);
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  EXPECT_TRUE(store.WriteMail(Draft("u1", "one")));
  EXPECT_TRUE(store.WriteMail(Draft("u1", "two")));
  EXPECT_FALSE(store.WriteMail(Draft("u1", "one")));
  EXPECT_TRUE(store.HoldsUidl("u1"));
}

// A migration opens the store before it tells the rule, which it learns from
// the source only then. The digests the store takes as it opens (of rows
// whose UIDL is empty or held twice) must serve exactly as those it would
// take afterwards: a row whose UIDL the rule makes shared but the store holds
// once is still recognised, a UIDL the store holds twice that the rule leaves
// unshared is recognised by it alone, and a rule told again holds anew.
TEST_F(SqliteMailStoreTest, TheRuleToldAfterOpeningRecognisesWhatItWouldBefore) {
  const std::vector<MailRecord> held = {Draft("", "draft one"),  Draft("", "draft two"),
                                        Draft("twice", "first"), Draft("twice", "second"),
                                        Draft("once", "only"),   Draft("pair", "first"),
                                        Draft("pair", "second")};
  {
    CSqliteMailStore writer;
    writer.IdentifyByContent({"twice", "once", "pair"}, false);
    ASSERT_TRUE(writer.Open(Narrow(StorePath()).c_str()));
    for (const MailRecord& record : held) ASSERT_TRUE(writer.WriteMail(record));
  }
  MailRecord changed = Draft("once", "only");
  changed.f_read = 1;

  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  store.IdentifyByContent({"twice", "once"}, false);
  for (const MailRecord& record : held) {
    const bool byContent = record.f_uidl != "pair";
    EXPECT_EQ(store.HoldsContent(DigestOfRecord(record)), byContent)
        << record.f_uidl << " " << record.f_subject;
    EXPECT_FALSE(store.WriteMail(record)) << record.f_uidl << " " << record.f_subject;
    EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kAlreadyPresent);
  }
  EXPECT_TRUE(store.WriteMail(changed));
  EXPECT_TRUE(store.WriteMail(Draft("", "draft three")));

  store.IdentifyByContent({"pair"}, false);
  EXPECT_TRUE(store.HoldsContent(DigestOfRecord(held[5])));
  EXPECT_TRUE(store.HoldsContent(DigestOfRecord(held[6])));
  EXPECT_FALSE(store.HoldsContent(DigestOfRecord(held[4])));
  EXPECT_TRUE(store.HoldsContent(DigestOfRecord(Draft("", "draft three"))));
  EXPECT_FALSE(store.WriteMail(Draft("", "draft three")));
  EXPECT_TRUE(store.Close());
  EXPECT_EQ(StoredUidls().size(), held.size() + 2);
}

// Messages are committed in groups: a full group is committed as it fills,
// the rest by Flush; another connection sees only committed ones.
TEST_F(SqliteMailStoreTest, CommitsAGroupWhenItIsFull) {
  const uint32_t full = 64;
  CSqliteMailStore store(write_group::Bounds{full});
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  for (uint32_t n = 0; n + 1 < full; ++n) {
    ASSERT_TRUE(store.WriteMail(RecordWithUidl("u" + std::to_string(n))));
  }
  EXPECT_EQ(StoredUidls().size(), 0u);
  EXPECT_EQ(store.CommittedCount(), 0);
  ASSERT_TRUE(store.WriteMail(RecordWithUidl("last of the group")));
  EXPECT_EQ(StoredUidls().size(), full);
  ASSERT_TRUE(store.WriteMail(RecordWithUidl("next group")));
  EXPECT_EQ(store.CommittedCount(), static_cast<int32_t>(full));
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(store.CommittedCount(), static_cast<int32_t>(full + 1));
  EXPECT_EQ(StoredUidls().size(), full + 1);
}

// A group whose COMMIT fails (here: another connection is reading) is rolled
// back whole: none of it counts, the store forgets it, and its messages are
// written again by the next group.
TEST_F(SqliteMailStoreTest, AFailedCommitRollsTheGroupBack) {
  AddRows({"before"});
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.WriteMail(RecordWithUidl("U1")));
  ASSERT_TRUE(store.WriteMail(Draft("", "draft")));
  {
    Database reader(StorePath());
    reader.Exec("BEGIN");
    EXPECT_EQ(reader.Column("SELECT f_uidl FROM t_emails").size(), 1u);
    EXPECT_FALSE(store.Flush());
    reader.Exec("COMMIT");
  }
  EXPECT_EQ(store.CommittedCount(), 0);
  EXPECT_FALSE(store.HoldsUidl("U1"));
  EXPECT_FALSE(store.HoldsContent(DigestOfRecord(Draft("", "draft"))));
  EXPECT_TRUE(store.HoldsUidl("before"));
  EXPECT_EQ(StoredUidls(), std::vector<std::string>{"text:before"});
  EXPECT_TRUE(store.WriteMail(RecordWithUidl("U1")));
  EXPECT_TRUE(store.WriteMail(Draft("", "draft")));
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(store.CommittedCount(), 2);
  EXPECT_EQ(StoredUidls().size(), 3u);
}

// Another connection commits two messages: one known by its UIDL, one by
// its content.
void CommitTheirMessages(const fs::path& path) {
  CSqliteMailStore other;
  ASSERT_TRUE(other.Open(Narrow(path).c_str()));
  ASSERT_TRUE(other.WriteMail(RecordWithUidl("theirs")));
  ASSERT_TRUE(other.WriteMail(Draft("", "their draft")));
  ASSERT_TRUE(other.Flush());
}

// Messages another connection commits while the store is open are known to
// it from the next group on, by UIDL and by content.
TEST_F(SqliteMailStoreTest, LearnsWhatAnotherConnectionCommitted) {
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.WriteMail(Draft("", "mine")));
  ASSERT_TRUE(store.Flush());
  CommitTheirMessages(StorePath());
  EXPECT_FALSE(store.WriteMail(RecordWithUidl("theirs")));
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kAlreadyPresent);
  EXPECT_FALSE(store.WriteMail(Draft("", "their draft")));
  EXPECT_FALSE(store.WriteMail(Draft("", "mine")));
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(StoredUidls().size(), 3u);
}

// What a group learnt of another connection's commits as it began is kept
// when the group is rolled back: only the group's own rows are forgotten.
TEST_F(SqliteMailStoreTest, ARolledBackGroupKeepsWhatItLearntAsItBegan) {
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.WriteMail(Draft("", "mine")));
  ASSERT_TRUE(store.Flush());
  CommitTheirMessages(StorePath());
  // This group begins by learning of their two messages, then fails.
  ASSERT_TRUE(store.WriteMail(RecordWithUidl("U1")));
  {
    Database reader(StorePath());
    reader.Exec("BEGIN");
    EXPECT_EQ(reader.Column("SELECT f_uidl FROM t_emails").size(), 3u);
    EXPECT_FALSE(store.Flush());
    reader.Exec("COMMIT");
  }
  EXPECT_FALSE(store.HoldsUidl("U1"));
  EXPECT_TRUE(store.HoldsUidl("theirs"));
  EXPECT_FALSE(store.WriteMail(RecordWithUidl("theirs")));
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kAlreadyPresent);
  EXPECT_FALSE(store.WriteMail(Draft("", "their draft")));
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kAlreadyPresent);
  EXPECT_TRUE(store.WriteMail(RecordWithUidl("U1")));
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(StoredUidls().size(), 4u);
}

// Whether the store still holds what it read of its file, after what befalls
// the file or the store between the load and the question. Only where nothing
// changed the file, and its path still names it, do the store's answers stand
// for the file's.
struct ReadHoldingCase {
  const char* name;
  // Returns why the case cannot be arranged here, or "".
  std::function<std::string(CSqliteMailStore&, const fs::path&)> between;
  bool holds;
};

void PrintTo(const ReadHoldingCase& c, std::ostream* out) { *out << c.name; }

class HoldsWhatItRead : public SqliteMailStoreTest,
                        public testing::WithParamInterface<ReadHoldingCase> {};

// Moves a copy of the store's file, less the row of "U1", to the store's path.
std::string ReplaceWithOneLacking(const fs::path& path) {
  const fs::path copy = path.string() + ".other";
  fs::copy_file(path, copy);
  Database(copy).Exec("DELETE FROM t_emails WHERE f_uidl = 'U1'");
  std::error_code error;
  fs::rename(copy, path, error);
  return error ? "an open file cannot be replaced here" : "";
}

const ReadHoldingCase kReadHoldingCases[] = {
    {"NothingHappened", [](CSqliteMailStore&, const fs::path&) { return std::string(); }, true},
    {"ItRefusedAMessageItHolds",
     [](CSqliteMailStore& store, const fs::path&) {
       EXPECT_FALSE(store.WriteMail(RecordWithUidl("U1")));
       EXPECT_TRUE(store.Flush());
       return std::string();
     },
     true},
    {"ItWroteAMessage",
     [](CSqliteMailStore& store, const fs::path&) {
       EXPECT_TRUE(store.WriteMail(RecordWithUidl("U3")));
       EXPECT_TRUE(store.Flush());
       return std::string();
     },
     false},
    {"ItsGroupIsOpen",
     [](CSqliteMailStore& store, const fs::path&) {
       EXPECT_TRUE(store.WriteMail(RecordWithUidl("U3")));
       return std::string();
     },
     false},
    {"AnotherConnectionDeletedAMessage",
     [](CSqliteMailStore&, const fs::path& path) {
       Database(path).Exec("DELETE FROM t_emails WHERE f_uidl = 'U1'");
       return std::string();
     },
     false},
    {"AnotherConnectionAddedAMessage",
     [](CSqliteMailStore&, const fs::path& path) {
       Database(path).Exec("INSERT INTO t_emails (f_uidl) VALUES ('U3')");
       return std::string();
     },
     false},
    {"AnotherFileTookItsName",
     [](CSqliteMailStore&, const fs::path& path) { return ReplaceWithOneLacking(path); }, false},
    {"ItsFileWasRemoved",
     [](CSqliteMailStore&, const fs::path& path) {
       std::error_code error;
       fs::remove(path, error);
       return error ? "an open file cannot be removed here" : std::string();
     },
     false},
    {"ItClosed",
     [](CSqliteMailStore& store, const fs::path&) {
       store.Close();
       return std::string();
     },
     false},
};

TEST_P(HoldsWhatItRead, OnlyWhileTheFileIsAsItWasRead) {
  const ReadHoldingCase& c = GetParam();
  AddRows({"U1", "U2"});
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.HoldsUidl("U1"));
  const std::string skip = c.between(store, StorePath());
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(store.HoldsWhatItRead(), c.holds);
  store.Close();
}

INSTANTIATE_TEST_SUITE_P(Cases, HoldsWhatItRead, testing::ValuesIn(kReadHoldingCases),
                         [](const testing::TestParamInfo<ReadHoldingCase>& info) {
                           return std::string(info.param.name);
                         });

// A write counts only when SQLite inserted its row: one a host's trigger had
// ignored fails like a failed insert, and its group goes back whole.
TEST_F(SqliteMailStoreTest, AWriteATriggerIgnoredFailsAndRollsItsGroupBack) {
  Database(StorePath())
      .Exec(
          "CREATE TRIGGER t_spam BEFORE INSERT ON t_emails WHEN NEW.f_subject = 'spam' "
          "BEGIN SELECT RAISE(IGNORE); END");
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.WriteMail(RecordWithUidl("U1")));
  EXPECT_FALSE(store.WriteMail(Draft("U2", "spam")));
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kFailed);
  EXPECT_FALSE(store.HoldsUidl("U1"));
  EXPECT_FALSE(store.HoldsUidl("U2"));
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(store.CommittedCount(), 0);
  EXPECT_EQ(StoredUidls(), std::vector<std::string>{});

  EXPECT_TRUE(store.WriteMail(RecordWithUidl("U1")));
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(store.CommittedCount(), 1);
  EXPECT_EQ(StoredUidls(), std::vector<std::string>{"text:U1"});
}

// The row the store remembers is the one its INSERT made, not one a trigger
// inserted elsewhere: looked up again by its f_id (as when the identity rule
// changes), it is found.
TEST_F(SqliteMailStoreTest, RemembersItsOwnRowBesideATriggersInserts) {
  Database(StorePath())
      .Exec(
          "CREATE TABLE t_log (n INTEGER PRIMARY KEY, id INTEGER);"
          "INSERT INTO t_log VALUES (100, 0);"
          "CREATE TRIGGER t_before BEFORE INSERT ON t_emails BEGIN "
          "INSERT INTO t_log (id) VALUES (NEW.f_id); END;"
          "CREATE TRIGGER t_after AFTER INSERT ON t_emails BEGIN "
          "INSERT INTO t_log (id) VALUES (NEW.f_id); END;");
  const MailRecord copy = Draft("shared", "filed twice");
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.WriteMail(copy));
  store.IdentifyByContent({"shared"}, false);
  EXPECT_TRUE(store.HoldsContent(DigestOfRecord(copy)));
  EXPECT_FALSE(store.WriteMail(copy));
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kAlreadyPresent);
}

// The template's schema with the first `from` made `to`.
std::string TemplateWith(const std::string& from, const std::string& to) {
  std::string schema = ReadFile(MM_STORE_SCHEMA);
  const size_t at = schema.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the template has no " << from;
    return schema;
  }
  return schema.replace(at, from.size(), to);
}

// `schema` with `text` after its last column's definition.
std::string AfterLastColumn(std::string schema, const std::string& text) {
  const std::string lastColumn = "f_mimetext BLOB";
  const size_t at = schema.find(lastColumn);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the schema has no " << lastColumn;
    return schema;
  }
  return schema.insert(at + lastColumn.size(), text);
}

// Open writes only into a t_emails that keeps every row as written: a host's
// columns, indexes and triggers are welcome; a type of another affinity, an
// f_id that is not the rowid, or a constraint, conflict clause or collation
// the template lacks makes Open refuse the file, leaving it as it was.
TEST_F(SqliteMailStoreTest, OpensOnlyATableThatKeepsWhatIsWritten) {
  using P = StoreSchemaProblem;
  const std::string schema = ReadFile(MM_STORE_SCHEMA);
  const std::string keyless = TemplateWith("f_id INTEGER PRIMARY KEY", "f_id INTEGER");
  struct Case {
    const char* name;
    std::string sql;
    StoreSchemaProblem problem;
  };
  const Case cases[] = {
      {"the template", schema, P::kNone},
      {"an extra column with a default",
       schema + "ALTER TABLE t_emails ADD COLUMN f_flag INTEGER NOT NULL DEFAULT 0;", P::kNone},
      {"an extra nullable column", schema + "ALTER TABLE t_emails ADD COLUMN f_note TEXT;",
       P::kNone},
      {"an index", schema + "CREATE INDEX i_uidl ON t_emails (f_uidl);", P::kNone},
      {"a unique index", schema + "CREATE UNIQUE INDEX i_uidl ON t_emails (f_uidl);", P::kNone},
      {"a trigger",
       schema + "CREATE TABLE t_log (id INTEGER); CREATE TRIGGER t_logged AFTER INSERT ON t_emails "
                "BEGIN INSERT INTO t_log VALUES (NEW.f_id); END;",
       P::kNone},
      {"names quoted and in capitals",
       TemplateWith("f_uidl TEXT", "\"F_UIDL\" text") +
           "ALTER TABLE t_emails RENAME COLUMN f_cc TO [F_Cc];",
       P::kNone},
      {"keywords in literals, quoted names and comments",
       AfterLastColumn(schema,
                       ", \"CHECK ON CONFLICT\" TEXT DEFAULT 'CHECK (1) ON CONFLICT REFERENCES'"
                       " -- CHECK REFERENCES\n, f_more TEXT DEFAULT 'it''s' /* ON CONFLICT */"),
       P::kNone},
      {"f_mimetext without a type", TemplateWith("f_mimetext BLOB", "f_mimetext"), P::kNone},
      {"f_cc COLLATE BINARY", TemplateWith("f_cc TEXT", "f_cc TEXT COLLATE BINARY"), P::kNone},
      {"f_to COLLATE 'binary'", TemplateWith("f_to TEXT", "f_to TEXT COLLATE 'binary'"), P::kNone},
      {"an extra column's own collation", AfterLastColumn(schema, ", f_name TEXT COLLATE NOCASE"),
       P::kNone},
      {"f_id as the table's primary key", AfterLastColumn(keyless, ", PRIMARY KEY (f_id)"),
       P::kNone},
      {"a STRICT table", TemplateWith(");", ") STRICT;"), P::kNone},
      {"f_id AUTOINCREMENT",
       TemplateWith("f_id INTEGER PRIMARY KEY", "f_id INTEGER PRIMARY KEY AUTOINCREMENT"),
       P::kNone},
      {"f_uidl UNIQUE ON CONFLICT IGNORE",
       TemplateWith("f_uidl TEXT", "f_uidl TEXT UNIQUE ON CONFLICT IGNORE"), P::kConflictClause},
      {"f_uidl UNIQUE ON CONFLICT REPLACE COLLATE NOCASE",
       TemplateWith("f_uidl TEXT", "f_uidl TEXT UNIQUE ON CONFLICT REPLACE COLLATE NOCASE"),
       P::kConflictClause},
      {"f_uidl UNIQUE", TemplateWith("f_uidl TEXT", "f_uidl TEXT UNIQUE"), P::kConstraint},
      {"UNIQUE (f_uidl)", AfterLastColumn(schema, ", UNIQUE (f_uidl)"), P::kConstraint},
      {"PRIMARY KEY (f_id, f_uidl)", AfterLastColumn(keyless, ", PRIMARY KEY (f_id, f_uidl)"),
       P::kIdNotRowid},
      {"CHECK (length(f_uidl) < 100)", AfterLastColumn(schema, ", CHECK (length(f_uidl) < 100)"),
       P::kConstraint},
      {"f_cc NOT NULL", TemplateWith("f_cc TEXT", "f_cc TEXT NOT NULL"), P::kConstraint},
      {"f_from REFERENCES",
       TemplateWith("f_from TEXT", "f_from TEXT REFERENCES t_people (f_address)"), P::kConstraint},
      {"f_subject NUMERIC", TemplateWith("f_subject TEXT", "f_subject NUMERIC"),
       P::kColumnAffinity},
      {"f_uidl INTEGER", TemplateWith("f_uidl TEXT", "f_uidl INTEGER"), P::kColumnAffinity},
      {"f_date TEXT", TemplateWith("f_date INTEGER", "f_date TEXT"), P::kColumnAffinity},
      {"f_read REAL", TemplateWith("f_read INTEGER", "f_read REAL"), P::kColumnAffinity},
      {"f_mimetext TEXT", TemplateWith("f_mimetext BLOB", "f_mimetext TEXT"), P::kColumnAffinity},
      {"f_id INT PRIMARY KEY", TemplateWith("f_id INTEGER", "f_id INT"), P::kIdNotRowid},
      {"f_id INTEGER PRIMARY KEY DESC",
       TemplateWith("f_id INTEGER PRIMARY KEY", "f_id INTEGER PRIMARY KEY DESC"), P::kIdNotRowid},
      {"f_id not a key", keyless, P::kIdNotRowid},
      {"WITHOUT ROWID", TemplateWith(");", ") WITHOUT ROWID;"), P::kIdNotRowid},
      {"f_cc COLLATE NOCASE", TemplateWith("f_cc TEXT", "f_cc TEXT COLLATE NOCASE"), P::kCollation},
      {"f_to COLLATE 'RTRIM'", TemplateWith("f_to TEXT", "f_to TEXT COLLATE 'RTRIM'"),
       P::kCollation},
      {"f_tag generated", TemplateWith("f_tag TEXT", "f_tag TEXT AS ('tag')"), P::kGeneratedColumn},
      {"f_tag missing", TemplateWith("f_tag TEXT,", ""), P::kMissingColumn},
      {"an extra column that needs a value", AfterLastColumn(schema, ", f_owner TEXT NOT NULL"),
       P::kRequiredColumn},
      {"no t_emails", "CREATE TABLE t_other (f_id INTEGER PRIMARY KEY);", P::kNoMessageTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path path = folder.Path() / "mail.004";
    Database(path).Exec(c.sql);
    const std::string before = ReadFile(path);
    const bool accepted = c.problem == StoreSchemaProblem::kNone;
    CSqliteMailStore store;
    EXPECT_EQ(store.Open(Narrow(path).c_str()), accepted);
    EXPECT_EQ(store.SchemaProblem(), c.problem);
    EXPECT_EQ(store.FirstProblem().reason,
              accepted ? OutcomeReason::kNone : OutcomeReason::kNewStoreSchema);
    EXPECT_EQ(store.WriteMail(Draft("u", "s")), accepted);
    EXPECT_TRUE(store.Flush());
    store.Close();
    if (accepted) {
      EXPECT_EQ(Database(path).Column("SELECT f_subject FROM t_emails"),
                std::vector<std::string>{"text:s"});
    } else {
      EXPECT_EQ(ReadFile(path), before);
    }
  }
}

// A host that changes the table while the store is open is seen as the next
// group begins: the store then writes nothing more into it.
TEST_F(SqliteMailStoreTest, WritesNothingIntoATableChangedIntoOneItRefuses) {
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.WriteMail(RecordWithUidl("U1")));
  ASSERT_TRUE(store.Flush());
  Database(StorePath())
      .Exec("DROP TABLE t_emails;" +
            TemplateWith("f_uidl TEXT", "f_uidl TEXT UNIQUE ON CONFLICT REPLACE"));
  EXPECT_FALSE(store.WriteMail(RecordWithUidl("U2")));
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kFailed);
  EXPECT_EQ(store.SchemaProblem(), StoreSchemaProblem::kConflictClause);
  EXPECT_EQ(StoredUidls(), std::vector<std::string>{});
}

// A table changed under the open store is told as a schema problem too.
TEST_F(SqliteMailStoreTest, TellsOfATableChangedWhileOpen) {
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  ASSERT_TRUE(store.WriteMail(RecordWithUidl("U1")));
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(store.FirstProblem().reason, OutcomeReason::kNone);
  Database(StorePath()).Exec("DROP TABLE t_emails;" + TemplateWith("f_tag TEXT,", ""));
  EXPECT_FALSE(store.WriteMail(RecordWithUidl("U2")));
  EXPECT_EQ(store.FirstProblem().reason, OutcomeReason::kNewStoreSchema);
  EXPECT_EQ(store.FirstProblem().detail, "column f_tag: missing");
}

// What the schema check names of a table it refuses: the column and the
// clause, as the table spells them.
TEST_F(SqliteMailStoreTest, NamesTheColumnAndClauseOfASchemaProblem) {
  const std::string schema = ReadFile(MM_STORE_SCHEMA);
  const std::string keyless = TemplateWith("f_id INTEGER PRIMARY KEY", "f_id INTEGER");
  struct Case {
    std::string sql;
    const char* detail;
  };
  const Case cases[] = {
      {TemplateWith("f_cc TEXT", "f_cc TEXT COLLATE NOCASE"),
       "column f_cc: a collation other than BINARY (COLLATE NOCASE)"},
      {TemplateWith("f_uidl TEXT", "f_uidl TEXT UNIQUE ON CONFLICT IGNORE"),
       "column f_uidl: a conflict clause the template lacks (ON CONFLICT IGNORE)"},
      {AfterLastColumn(schema, ", CHECK (length(f_uidl) < 100)"),
       "a constraint the template lacks (CHECK)"},
      {TemplateWith("f_from TEXT", "f_from TEXT REFERENCES t_people (f_address)"),
       "column f_from: a constraint the template lacks (REFERENCES)"},
      {TemplateWith("f_uidl TEXT", "\"F_Uidl\" TEXT UNIQUE"),
       "column F_Uidl: a constraint the template lacks (UNIQUE)"},
      {TemplateWith("f_cc TEXT", "f_cc TEXT NOT NULL"),
       "column f_cc: a constraint the template lacks (NOT NULL)"},
      {TemplateWith("f_date INTEGER", "f_date TEXT"),
       "column f_date: a type of another affinity than the template's (TEXT)"},
      {TemplateWith("f_id INTEGER", "f_id INT"),
       "column f_id: f_id is not the rowid (PRIMARY KEY)"},
      {keyless, "column f_id: f_id is not the rowid (INTEGER)"},
      {TemplateWith(");", ") WITHOUT ROWID;"), "column f_id: f_id is not the rowid (PRIMARY KEY)"},
      {AfterLastColumn(keyless, ", PRIMARY KEY (f_id, f_uidl)"),
       "column f_id, f_uidl: f_id is not the rowid (PRIMARY KEY)"},
      {TemplateWith("f_tag TEXT", "f_tag TEXT AS ('tag')"), "column f_tag: generated (GENERATED)"},
      {TemplateWith("f_tag TEXT,", ""), "column f_tag: missing"},
      {AfterLastColumn(schema, ", f_owner TEXT NOT NULL"),
       "column f_owner: an extra column that takes no NULL and has no default (NOT NULL)"},
      {"CREATE TABLE t_other (f_id INTEGER PRIMARY KEY);", "no ordinary table t_emails"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    TempFolder folder;
    const fs::path path = folder.Path() / "mail.004";
    Database(path).Exec(c.sql);
    CSqliteMailStore store;
    EXPECT_FALSE(store.Open(Narrow(path).c_str()));
    EXPECT_EQ(store.FirstProblem().reason, OutcomeReason::kNewStoreSchema);
    EXPECT_EQ(store.FirstProblem().detail, c.detail);
  }
}

#if defined(__linux__)
// Sets or clears the immutable attribute, which keeps even the superuser from
// writing a file or making and removing entries in a folder; false when the
// file system keeps no such attribute or it may not be set here.
bool SetImmutable(const fs::path& path, bool immutable) {
  const int file = open(path.c_str(), O_RDONLY);
  int flags = 0;
  bool done = file >= 0 && ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (file >= 0) close(file);
  return done;
}
#endif

// Files and folders made unwritable for as long as it lives, also for the
// superuser where the system allows.
class Unwritable {
 public:
  Unwritable() = default;
  ~Unwritable() {
    for (auto undo = m_undo.rbegin(); undo != m_undo.rend(); ++undo) (*undo)();
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;

  // Empty when `path` is now unwritable; otherwise why not.
  std::string Make(const fs::path& path) {
#if defined(__linux__)
    if (geteuid() != 0) {
      const fs::perms before = fs::status(path).permissions();
      fs::permissions(path,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      m_undo.push_back([path, before]() { fs::permissions(path, before); });
      return "";
    }
    if (!SetImmutable(path, true)) return "the file system keeps no immutable attribute";
    m_undo.push_back([path]() { SetImmutable(path, false); });
    return "";
#else
    (void)path;
    return "needs Linux";
#endif
  }

 private:
  std::vector<std::function<void()>> m_undo;
};

// A record whose message is identified by its content, and one by its UIDL.
void WriteTwoAndFlush(CSqliteMailStore& store) {
  store.WriteMail(Draft("", "draft"));
  store.WriteMail(RecordWithUidl("U9"));
  store.Flush();
}

// Why the store did not do its work, as FirstProblem tells it: each case
// arranges the store's file or its surroundings, then the store opens it,
// writes two messages, flushes and closes.
class FirstProblemTest : public SqliteMailStoreTest {
 protected:
  void SetUp() override {
    SqliteMailStoreTest::SetUp();
    m_baseVfs = sqlite3_vfs_find(nullptr);
    m_faults = reliability::FaultInjectingVfs::Installed();
    ASSERT_NE(m_faults, nullptr);
    // Installed once per process: made the default again for each case, and
    // the one before it again afterwards, so that other tests run without it.
    sqlite3_vfs_register(sqlite3_vfs_find("mm-fault-injecting"), 1);
  }
  void TearDown() override {
    if (m_faults != nullptr) m_faults->Disarm();
    m_other.reset();
    if (m_baseVfs != nullptr) sqlite3_vfs_register(m_baseVfs, 1);
  }

 public:
  using SqliteMailStoreTest::AddRows;
  using SqliteMailStoreTest::StorePath;
  // Another connection to the store that runs `sql` and keeps what it took.
  void HoldWith(const std::string& sql) {
    m_other = std::make_unique<Database>(StorePath());
    m_other->Exec(sql);
  }
  // The disk fails from the `nth` call of `kind` on, with `code`.
  void FailFrom(reliability::FaultKind kind, int nth, int code = 0) {
    m_fault = [this, kind, nth, code]() {
      m_faults->Arm(kind, nth, reliability::FaultPersistence::kFromThenOn, code);
    };
  }
  Unwritable m_unwritable;
  std::function<void()> m_fault;  // arms the disk's fault just before Open

 protected:
  std::unique_ptr<Database> m_other;
  reliability::FaultInjectingVfs* m_faults = nullptr;
  sqlite3_vfs* m_baseVfs = nullptr;
};

struct ProblemCase {
  const char* name;
  // Arranges the case; returns why it cannot be arranged here, or "".
  std::function<std::string(FirstProblemTest&)> arrange;
  bool opens;
  OutcomeReason reason;
  const char* detail;  // exactly; null where it is not checked
};

void PrintTo(const ProblemCase& c, std::ostream* out) { *out << c.name; }

class FirstProblems : public FirstProblemTest, public testing::WithParamInterface<ProblemCase> {};

using FP = FirstProblemTest;
using R = OutcomeReason;
using reliability::FaultKind;

const ProblemCase kProblemCases[] = {
    {"Nothing", [](FP&) { return ""; }, true, R::kNone, ""},
    {"AMessageHeldAlready",
     [](FP& t) {
       t.AddRows({"U9"});
       return "";
     },
     true, R::kNone, ""},
    {"Missing",
     [](FP& t) {
       fs::remove(t.StorePath());
       return "";
     },
     false, R::kNewStoreIoError, "mail.004 is missing"},
    {"HeldWriteTransaction",
     [](FP& t) {
       t.HoldWith("BEGIN IMMEDIATE");
       return "";
     },
     true, R::kNewStoreLocked, "SQLITE_BUSY"},
    {"ExclusiveLock",
     [](FP& t) {
       t.HoldWith("BEGIN EXCLUSIVE");
       return "";
     },
     false, R::kNewStoreLocked, "SQLITE_BUSY"},
    {"ReaderMidTransaction",
     [](FP& t) {
       t.HoldWith("BEGIN; SELECT count(*) FROM t_emails");
       return "";
     },
     true, R::kNewStoreLocked, "SQLITE_BUSY"},
    {"ReadOnlyFile", [](FP& t) { return t.m_unwritable.Make(t.StorePath()); }, false,
     R::kNewStoreReadOnly, "mail.004 can be opened for reading only"},
    {"ReadOnlyFolder", [](FP& t) { return t.m_unwritable.Make(t.StorePath().parent_path()); },
     false, R::kNewStoreReadOnly, "the folder of mail.004 cannot be written"},
    {"NotAnSqliteFile",
     [](FP& t) {
       WriteFile(t.StorePath(), std::string(4096, 'x'));
       return "";
     },
     false, R::kNewStoreNotSqlite, "SQLITE_NOTADB"},
    {"Damaged",
     [](FP& t) {
       // Page 2 is t_emails' root; the template's page size is SQLite's default.
       t.AddRows({"U1", "U2"});
       std::string bytes = ReadFile(t.StorePath());
       const size_t page = 4096;
       if (bytes.size() < 2 * page) return "the store is smaller than two pages";
       bytes.replace(page, page, std::string(page, '\x5a'));
       WriteFile(t.StorePath(), bytes);
       return "";
     },
     true, R::kNewStoreNotSqlite, "damaged"},
    {"SchemaWithAConflictClause",
     [](FP& t) {
       Database(t.StorePath())
           .Exec("DROP TABLE t_emails;" +
                 TemplateWith("f_uidl TEXT", "f_uidl TEXT UNIQUE ON CONFLICT REPLACE"));
       return "";
     },
     false, R::kNewStoreSchema,
     "column f_uidl: a conflict clause the template lacks (ON CONFLICT REPLACE)"},
    {"ATriggerThatRefusesTheRow",
     [](FP& t) {
       Database(t.StorePath())
           .Exec(
               "CREATE TRIGGER t_no BEFORE INSERT ON t_emails BEGIN "
               "SELECT RAISE(ABORT, 'no'); END");
       return "";
     },
     true, R::kNewStoreSchema, "SQLITE_CONSTRAINT_TRIGGER"},
    {"ATriggerThatIgnoresTheRow",
     [](FP& t) {
       Database(t.StorePath())
           .Exec(
               "CREATE TRIGGER t_no BEFORE INSERT ON t_emails BEGIN "
               "SELECT RAISE(IGNORE); END");
       return "";
     },
     true, R::kNewStoreSchema, "a trigger of t_emails kept the row out"},
    {"DiskFull",
     [](FP& t) {
       t.FailFrom(FaultKind::kWrite, 1, SQLITE_FULL);
       return "";
     },
     true, R::kNewStoreFull, "SQLITE_FULL"},
    {"WriteFails",
     [](FP& t) {
       t.FailFrom(FaultKind::kWrite, 1);
       return "";
     },
     true, R::kNewStoreIoError, "SQLITE_IOERR_WRITE"},
    {"SyncFails",
     [](FP& t) {
       t.FailFrom(FaultKind::kSync, 1);
       return "";
     },
     true, R::kNewStoreIoError, "SQLITE_IOERR_FSYNC"},
    {"ReadFails",
     [](FP& t) {
       t.FailFrom(FaultKind::kRead, 1);
       return "";
     },
     false, R::kNewStoreIoError, "SQLITE_IOERR_READ"},
    {"LockFails",
     [](FP& t) {
       t.FailFrom(FaultKind::kLock, 1);
       return "";
     },
     false, R::kNewStoreIoError, "SQLITE_IOERR_LOCK"},
    {"JournalCannotBeMade",
     [](FP& t) {
       t.FailFrom(FaultKind::kOpen, 2);
       return "";
     },
     true, R::kNewStoreIoError, nullptr},
};

TEST_P(FirstProblems, AreToldByReasonAndDetail) {
  const ProblemCase& c = GetParam();
  const std::string skip = c.arrange(*this);
  if (!skip.empty()) GTEST_SKIP() << skip;
  CSqliteMailStore store;
  if (m_fault) m_fault();
  EXPECT_EQ(store.Open(Narrow(StorePath()).c_str()), c.opens);
  WriteTwoAndFlush(store);
  store.Close();
  m_faults->Disarm();
  EXPECT_EQ(store.FirstProblem().reason, c.reason) << store.FirstProblem().detail;
  if (c.detail != nullptr) {
    EXPECT_EQ(store.FirstProblem().detail, c.detail);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstProblems, testing::ValuesIn(kProblemCases),
                         [](const testing::TestParamInfo<ProblemCase>& info) {
                           return std::string(info.param.name);
                         });

// A folder that stops taking files while the store is open refuses the
// journal of the first write: told as read-only, not as a failing disk.
TEST_F(FirstProblemTest, AFolderMadeUnwritableWhileOpenIsToldAsReadOnly) {
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  const std::string skip = m_unwritable.Make(StorePath().parent_path());
  if (!skip.empty()) GTEST_SKIP() << skip;
  WriteTwoAndFlush(store);
  store.Close();
  EXPECT_EQ(store.FirstProblem().reason, OutcomeReason::kNewStoreReadOnly)
      << store.FirstProblem().detail;
  // SQLITE_READONLY_DIRECTORY where the system denied access, SQLITE_CANTOPEN
  // where it refused otherwise (an immutable folder).
  EXPECT_EQ(store.FirstProblem().detail.rfind("SQLITE_", 0), 0u) << store.FirstProblem().detail;
}

// The first problem stays the one told: a later one does not replace it, a
// Close keeps it, and the next Open begins afresh.
TEST_F(FirstProblemTest, IsKeptUntilTheNextOpen) {
  CSqliteMailStore store;
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  HoldWith("BEGIN IMMEDIATE");
  EXPECT_FALSE(store.WriteMail(RecordWithUidl("U1")));
  m_faults->Arm(FaultKind::kRead, 1, reliability::FaultPersistence::kFromThenOn, 0);
  EXPECT_FALSE(store.WriteMail(RecordWithUidl("U2")));
  m_faults->Disarm();
  store.Close();
  EXPECT_EQ(store.FirstProblem().reason, OutcomeReason::kNewStoreLocked);
  m_other->Exec("ROLLBACK");
  ASSERT_TRUE(store.Open(Narrow(StorePath()).c_str()));
  EXPECT_EQ(store.FirstProblem().reason, OutcomeReason::kNone);
  EXPECT_TRUE(store.WriteMail(RecordWithUidl("U1")));
  store.Close();
  EXPECT_EQ(store.FirstProblem().reason, OutcomeReason::kNone);
}

// Stores to open for reading only: each arranged in its folder by `arrange`.
struct ReadingCase {
  const char* name;
  // Arranges the store at `path`; returns why it cannot be arranged here, or "".
  std::function<std::string(const fs::path& path, Unwritable& unwritable)> arrange;
};

void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.name; }

class OpenForReading : public testing::TestWithParam<ReadingCase> {};

const MailRecord kHostDraft = Draft("", "a host's draft");
const MailRecord kFiledTwice = Draft("shared", "filed twice");

// A store holding messages known by their UIDL and by their content.
void FillStore(const fs::path& path) {
  Database(path).Exec(ReadFile(MM_STORE_SCHEMA));
  CSqliteMailStore store;
  store.IdentifyByContent({"shared"}, false);
  ASSERT_TRUE(store.Open(Narrow(path).c_str()));
  for (const MailRecord& record :
       {RecordWithUidl("U1"), RecordWithUidl("U2"), kHostDraft, kFiledTwice}) {
    ASSERT_TRUE(store.WriteMail(record));
  }
  ASSERT_TRUE(store.Close());
}

// What a store knows of the probes, in order.
std::vector<bool> WhatItHolds(CSqliteMailStore& store) {
  return {store.HoldsUidl("U1"),
          store.HoldsUidl("U2"),
          store.HoldsUidl("U3"),
          store.HoldsContent(DigestOfRecord(kHostDraft)),
          store.HoldsContent(DigestOfRecord(kFiledTwice)),
          store.HoldsContent(DigestOfRecord(Draft("", "another draft")))};
}

// Opened for reading, the store knows what Open would have it know, and
// leaves every file of the folder as it was: no byte changed, no file made
// (looked at while it is open and after it closed), nothing written.
TEST_P(OpenForReading, HoldsWhatOpenHoldsAndLeavesEveryFileAsItWas) {
  TempFolder folder;
  const fs::path path = folder.Path() / "mail.004";
  ASSERT_NO_FATAL_FAILURE(FillStore(path));
  std::vector<bool> opened;
  {
    CSqliteMailStore writer;
    writer.IdentifyByContent({"shared"}, false);
    ASSERT_TRUE(writer.Open(Narrow(path).c_str()));
    opened = WhatItHolds(writer);
  }
  ASSERT_EQ(opened, (std::vector<bool>{true, true, false, true, true, false}));
  Unwritable unwritable;
  const std::string skip = GetParam().arrange(path, unwritable);
  if (!skip.empty()) GTEST_SKIP() << skip;
  const std::map<std::string, std::string> before = SnapshotTree(folder.Path());

  CSqliteMailStore reader;
  reader.IdentifyByContent({"shared"}, false);
  ASSERT_TRUE(reader.OpenForReading(Narrow(path).c_str()))
      << static_cast<int>(reader.FirstProblem().reason) << " " << reader.FirstProblem().detail;
  EXPECT_EQ(WhatItHolds(reader), opened);
  EXPECT_FALSE(reader.WriteMail(RecordWithUidl("U3")));
  EXPECT_EQ(reader.LastOutcome(), MailStoreOutcome::kFailed);
  EXPECT_FALSE(reader.WriteMail(Draft("", "another draft")));
  EXPECT_TRUE(reader.Flush());
  EXPECT_EQ(reader.CommittedCount(), 0);
  EXPECT_EQ(SnapshotTree(folder.Path()), before);
  reader.Close();
  EXPECT_EQ(reader.FirstProblem().reason, OutcomeReason::kNone);
  EXPECT_EQ(SnapshotTree(folder.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, OpenForReading,
    testing::Values(
        ReadingCase{"RollbackJournal", [](const fs::path&, Unwritable&) { return ""; }},
        // Read as an unchanging file, since reading it otherwise would make -wal and -shm.
        ReadingCase{"WalWithoutALog",
                    [](const fs::path& path, Unwritable&) {
                      Database(path).Exec("PRAGMA journal_mode = WAL");
                      return fs::exists(path.string() + "-wal") ? "the log stayed" : "";
                    }},
        // Whatever tried to write would fail here: nothing does.
        ReadingCase{"UnwritableFileAndFolder",
                    [](const fs::path& path, Unwritable& unwritable) {
                      std::string why = unwritable.Make(path);
                      if (why.empty()) why = unwritable.Make(path.parent_path());
                      return why;
                    }}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

// The path goes into a URI whole: characters that mean something there are
// taken as the name's own.
TEST(OpenForReadingPath, TakesEveryCharacterOfThePathAsItsOwn) {
  TempFolder folder;
  // A URI's special characters; '?' only where a file name may hold it.
#if defined(_WIN32)
  const char* const name = "a=b=1&c #d%41 e";
#else
  const char* const name = "a?b=1&c #d%41 e";
#endif
  const fs::path path = folder.Path() / name / "mail.004";
  fs::create_directories(path.parent_path());
  ASSERT_NO_FATAL_FAILURE(FillStore(path));
  const std::map<std::string, std::string> before = SnapshotTree(folder.Path());
  CSqliteMailStore store;
  ASSERT_TRUE(store.OpenForReading(Narrow(path).c_str())) << store.FirstProblem().detail;
  EXPECT_TRUE(store.HoldsUidl("U1"));
  store.Close();
  EXPECT_EQ(SnapshotTree(folder.Path()), before);
}

// What opening for reading refuses, and why; none of it changes a file.
TEST_F(SqliteMailStoreTest, OpenForReadingRefusesWhatItCannotReadAsItIs) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> arrange;
    OutcomeReason reason;
    const char* detail;
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, OutcomeReason::kNewStoreIoError, "mail.004 is missing"},
      {"not SQLite", [](const fs::path& path) { WriteFile(path, std::string(4096, 'x')); },
       OutcomeReason::kNewStoreNotSqlite, "SQLITE_NOTADB"},
      {"schema",
       [](const fs::path& path) {
         Database(path).Exec(TemplateWith("f_cc TEXT", "f_cc TEXT COLLATE NOCASE"));
       },
       OutcomeReason::kNewStoreSchema,
       "column f_cc: a collation other than BINARY (COLLATE NOCASE)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path path = folder.Path() / "mail.004";
    c.arrange(path);
    const std::map<std::string, std::string> before = SnapshotTree(folder.Path());
    CSqliteMailStore store;
    EXPECT_FALSE(store.OpenForReading(Narrow(path).c_str()));
    EXPECT_EQ(store.FirstProblem().reason, c.reason);
    EXPECT_EQ(store.FirstProblem().detail, c.detail);
    EXPECT_EQ(SnapshotTree(folder.Path()), before);
  }
}

// A database in WAL mode whose log holds what another connection committed
// cannot be read without writing its index: it is refused, as one in use.
TEST_F(SqliteMailStoreTest, OpenForReadingRefusesAStoreWithAWriteAheadLog) {
  Database other(StorePath());
  other.Exec("PRAGMA journal_mode = WAL; INSERT INTO t_emails (f_uidl) VALUES ('U1')");
  ASSERT_TRUE(fs::exists(StorePath().string() + "-wal"));
  CSqliteMailStore store;
  EXPECT_FALSE(store.OpenForReading(Narrow(StorePath()).c_str()));
  EXPECT_EQ(store.FirstProblem().reason, OutcomeReason::kNewStoreLocked);
  EXPECT_FALSE(store.HoldsUidl("U1"));
}

}  // namespace
