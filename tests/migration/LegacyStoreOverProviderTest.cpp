// The database layer and the legacy store over the stand-in provider: real
// Jet sample files and legacy stores written for the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "db/AdoConnection.h"
#include "db/AdoRecordset.h"
#include "migration/JetMailStore.h"
#include "tests/common/SampleFolder.h"
#include "tests/common/TempFolder.h"
#include "tests/common/WriterLock.h"
#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/LegacyStore.h"
#include "tools/jetwriter/MessageGenerator.h"
#include "tools/jetwriter/StoredForm.h"

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

struct PasswordSample {
  const char* file;
  const char* password;
  friend void PrintTo(const PasswordSample& c, std::ostream* os) { *os << c.file; }
};

class PasswordSampleTest : public ::testing::TestWithParam<PasswordSample> {};

TEST_P(PasswordSampleTest, OpensOnlyWithItsPasswordAndAgainAfterAFailure) {
  const std::string path = SamplePath(GetParam().file);
  if (!Exists(path)) GTEST_SKIP() << "no sample " << path;
  CAdoConnection connection;
  EXPECT_FALSE(connection.Open(path.c_str(), "not-the-password"));
  EXPECT_FALSE(connection.IsOpen());
  ASSERT_TRUE(connection.Open(path.c_str(), GetParam().password));
  EXPECT_TRUE(connection.IsOpen());
  connection.Close();
  EXPECT_FALSE(connection.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Samples, PasswordSampleTest,
    ::testing::Values(
        PasswordSample{"mdb-reader/test/password/data/V2000_with-password.mdb", "password"},
        PasswordSample{"mdb-reader/test/password/data/V2003_with-password.mdb", "password"},
        PasswordSample{"ucanaccess/src/test/resources/testdbs/password.mdb", "ucanaccess"},
        PasswordSample{"JetToObjects/src/JetToObjects.Tests/password-database.mdb", "abcd1234"}));

TEST(ProviderConnectionTest, ExecuteAndOpenRecordsetOnASample) {
  const std::string path = SamplePath("jackcess/src/test/data/V2000/testV2000.mdb");
  if (!Exists(path)) GTEST_SKIP() << "no sample " << path;
  CAdoConnection connection;
  EXPECT_FALSE(connection.Open((path + ".missing").c_str(), ""));
  ASSERT_TRUE(connection.Open(path.c_str(), ""));

  CAdoRecordset rows;
  EXPECT_EQ(connection.Execute("select * from Table1", &rows), 2);
  EXPECT_EQ(connection.Execute("SELECT * FROM Table1", nullptr), 2);
  EXPECT_TRUE(rows.IsEOF());
  ASSERT_TRUE(rows.MoveFirst());
  VARIANT value;
  VariantInit(&value);
  ASSERT_TRUE(rows.GetFieldValue(&value, "A"));
  ASSERT_EQ(V_VT(&value), VT_BSTR);
  EXPECT_EQ(std::u16string(V_BSTR(&value)), u"abcdefg");
  EXPECT_EQ(connection.Execute("SELECT * FROM Table2", &rows), 0);  // an empty table
  EXPECT_TRUE(rows.IsEOF());
  EXPECT_EQ(connection.Execute("SELECT * FROM NoSuchTable", &rows), 0);

  CAdoRecordset opened;
  ASSERT_TRUE(connection.OpenRecordset(opened, "SELECT * FROM Table1"));
  EXPECT_FALSE(opened.IsEOF());
  ASSERT_TRUE(opened.GetFieldValue(&value, 4));
  ASSERT_EQ(V_VT(&value), VT_I4);
  EXPECT_EQ(V_I4(&value), 333333333);
  VariantClear(&value);
}

TEST(ProviderConnectionTest, PasswordWithSeparatorsAndQuotesOpensItsStore) {
  TempFolder folder;
  // A value that would name another data source if it were not quoted.
  const std::string password = "p\";Data Source=/x;'";
  jetwriter::LegacyStoreOptions options;
  options.messages = 2;
  options.password = password;
  const std::string path = folder.File("quoted.003");
  std::string error;
  ASSERT_TRUE(jetwriter::WriteLegacyStore(path, options, &error)) << error;

  CAdoConnection connection;
  ASSERT_TRUE(connection.Open(path.c_str(), password.c_str()));
  EXPECT_EQ(connection.Execute("SELECT f_id FROM t_emails", nullptr), 2);
  EXPECT_FALSE(connection.Open(path.c_str(), "p"));
}

// The record the legacy store is expected to read for `message`, starting
// from a cleared record: every character kept (tools/jetwriter/StoredForm.h),
// texts in UTF-8, the source in Windows-1252 when each of its characters has a
// byte there and otherwise in UTF-8.
MailRecord ExpectedRecord(const jetwriter::GeneratedMessage& m) {
  MailRecord r;
  r.f_id = m.f_id;
  r.f_uidl = jetwriter::StoredText(m.f_uidl.value_or(""));
  r.f_subject = jetwriter::StoredText(m.f_subject.value_or(""));
  r.f_from = jetwriter::StoredText(m.f_from.value_or(""));
  r.f_to = jetwriter::StoredText(m.f_to.value_or(""));
  r.f_cc = jetwriter::StoredText(m.f_cc.value_or(""));
  r.f_bcc = jetwriter::StoredText(m.f_bcc.value_or(""));
  r.f_date = m.f_date.value_or(0);
  r.f_size = m.f_size.value_or(0);
  r.f_mimetext = jetwriter::StoredSource(m.f_mimetext.value_or(""));
  r.f_folderid = m.f_folderid.value_or(0);
  r.f_read = m.f_read.value_or(0);
  r.f_attachmentcount = m.f_attachmentcount.value_or(0);
  r.f_history = jetwriter::StoredText(m.f_history.value_or(""));
  r.f_tag = jetwriter::StoredText(m.f_tag.value_or(""));
  r.f_hasbody = m.f_hasbody.value_or(0);
  r.f_deleted = m.f_deleted.value_or(0);
  return r;
}

void ExpectSameRecord(const MailRecord& actual, const MailRecord& expected) {
  EXPECT_EQ(actual.f_id, expected.f_id);
  EXPECT_EQ(actual.f_uidl, expected.f_uidl);
  EXPECT_EQ(actual.f_subject, expected.f_subject);
  EXPECT_EQ(actual.f_from, expected.f_from);
  EXPECT_EQ(actual.f_to, expected.f_to);
  EXPECT_EQ(actual.f_cc, expected.f_cc);
  EXPECT_EQ(actual.f_bcc, expected.f_bcc);
  EXPECT_EQ(actual.f_date, expected.f_date);
  EXPECT_EQ(actual.f_size, expected.f_size);
  EXPECT_TRUE(actual.f_mimetext == expected.f_mimetext)
      << "f_mimetext of " << expected.f_id << ": " << actual.f_mimetext.size() << " bytes, "
      << expected.f_mimetext.size() << " expected";
  EXPECT_EQ(actual.f_folderid, expected.f_folderid);
  EXPECT_EQ(actual.f_read, expected.f_read);
  EXPECT_EQ(actual.f_attachmentcount, expected.f_attachmentcount);
  EXPECT_EQ(actual.f_history, expected.f_history);
  EXPECT_EQ(actual.f_tag, expected.f_tag);
  EXPECT_EQ(actual.f_hasbody, expected.f_hasbody);
  EXPECT_EQ(actual.f_deleted, expected.f_deleted);
}

TEST(LegacyStoreOverProviderTest, ListsAndReadsEveryMessageOfAWrittenStore) {
#if MAILMIGRATE_ANSI_CODEPAGE != 1252
  GTEST_SKIP() << "expected sources are in Windows-1252";
#endif
  TempFolder folder;
  jetwriter::LegacyStoreOptions options;
  options.messages = 60;
  options.seed = 7;
  const std::string path = folder.File("mail.003");
  std::string error;
  ASSERT_TRUE(jetwriter::WriteLegacyStore(path, options, &error)) << error;

  CJetMailStore store;
  ASSERT_TRUE(store.Open(path.c_str()));
  std::vector<int32_t> ids;
  ASSERT_EQ(store.GetMailIds(ids), 60);
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kDone);

  std::vector<MailUidl> uidls;
  ASSERT_TRUE(store.GetMailUidls(uidls));
  ASSERT_EQ(uidls.size(), ids.size());

  const jetwriter::MessageGenerator generator(options.seed, options.messages);
  for (size_t i = 0; i < ids.size(); ++i) {
    const jetwriter::GeneratedMessage message = generator.Generate(static_cast<uint32_t>(i));
    ASSERT_EQ(ids[i], message.f_id);
    MailRecord record;
    ASSERT_TRUE(store.ReadMail(ids[i], record)) << ids[i];
    ExpectSameRecord(record, ExpectedRecord(message));
    // The UIDL listing pairs each id with the UIDL that ReadMail gives (a
    // NULL one, which the fresh record keeps empty, as the empty string).
    EXPECT_EQ(uidls[i].id, ids[i]);
    EXPECT_EQ(uidls[i].uidl, record.f_uidl);
  }
  MailRecord untouched;
  untouched.f_uidl = "kept";
  EXPECT_FALSE(store.ReadMail(1000, untouched));
  EXPECT_EQ(untouched.f_uidl, "kept");
  EXPECT_TRUE(store.Close());
}

TEST(LegacyStoreOverProviderTest, EmptyTableIsDoneAMissingTableIsAFailure) {
  TempFolder folder;
  jetwriter::LegacyStoreOptions options;
  options.messages = 0;
  const std::string path = folder.File("empty.003");
  std::string error;
  ASSERT_TRUE(jetwriter::WriteLegacyStore(path, options, &error)) << error;

  CJetMailStore store;
  ASSERT_TRUE(store.Open(path.c_str()));
  std::vector<int32_t> ids;
  EXPECT_EQ(store.GetMailIds(ids), 0);
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kDone);

  // A database without t_emails; unprotected, so any password opens it.
  const std::string other = SamplePath("jackcess/src/test/data/V2000/testV2000.mdb");
  if (!Exists(other)) GTEST_SKIP() << "no sample " << other;
  ASSERT_TRUE(store.Open(other.c_str()));
  EXPECT_EQ(store.GetMailIds(ids), 0);
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kFailed);
}

TEST(LegacyStoreOverProviderTest, WrongPasswordKeepsTheStoreClosed) {
  TempFolder folder;
  jetwriter::LegacyStoreOptions options;
  options.messages = 1;
  const std::string path = folder.File("mail.003");
  std::string error;
  ASSERT_TRUE(jetwriter::WriteLegacyStore(path, options, &error)) << error;

  CJetMailStore store;
  store.SetPassword("another");
  EXPECT_FALSE(store.Open(path.c_str()));
  std::vector<int32_t> ids;
  EXPECT_EQ(store.GetMailIds(ids), 0);
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kFailed);
  store.SetPassword(CJetMailStore::kDefaultPassword);
  EXPECT_TRUE(store.Open(path.c_str()));
}

// Nobody writes the legacy store while it is read: the library's connection
// does not open a store another program is writing, and keeps writers out
// while it is open.
TEST(LegacyStoreOverProviderTest, AStoreBeingWrittenIsNotOpenedAndAnOpenOneIsNotWritten) {
  TempFolder folder;
  jetwriter::LegacyStoreOptions options;
  options.messages = 3;
  const std::string path = folder.File("mail.003");
  std::string error;
  ASSERT_TRUE(jetwriter::WriteLegacyStore(path, options, &error)) << error;

  std::vector<int32_t> ids;
  {
    WriterLock writer(path);
    ASSERT_TRUE(writer.Held());
    CAdoConnection connection;
    EXPECT_FALSE(connection.Open(path.c_str(), CJetMailStore::kDefaultPassword));
    EXPECT_FALSE(connection.IsOpen());
    CJetMailStore store;
    EXPECT_FALSE(store.Open(path.c_str()));
    EXPECT_EQ(store.GetMailIds(ids), 0);
    EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kFailed);
  }

  CJetMailStore store;
  ASSERT_TRUE(store.Open(path.c_str()));
  EXPECT_FALSE(WriterLock::CanTake(path));
  EXPECT_EQ(store.GetMailIds(ids), 3);
  EXPECT_FALSE(WriterLock::CanTake(path));
  EXPECT_TRUE(store.Close());
  EXPECT_TRUE(WriterLock::CanTake(path));
}

// t_emails with the legacy store's columns, optionally one of them of another
// type, and the given rows (each filled up to seventeen values with NULL).
bool WriteEmails(const std::string& path, const std::string& retypedColumn,
                 jetwriter::ColumnType type, const std::vector<std::vector<jetwriter::Value>>& rows,
                 std::string* error) {
  jetwriter::TableSpec table = jetwriter::LegacyStoreTable();
  table.columns[0].type = jetwriter::ColumnType::kInt32;  // ids chosen by the test
  for (jetwriter::ColumnSpec& column : table.columns) {
    if (column.name == retypedColumn) column.type = type;
  }
  jetwriter::WriterOptions options;
  options.password = jetwriter::kLegacyStorePassword;
  auto writer = jetwriter::JetWriter::Create(path, table, options, error);
  if (!writer) return false;
  for (std::vector<jetwriter::Value> row : rows) {
    row.resize(table.columns.size());
    if (!writer->AppendRow(row, error)) return false;
  }
  return writer->Finish(error);
}

size_t ColumnIndex(const std::string& name) {
  const jetwriter::TableSpec table = jetwriter::LegacyStoreTable();
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (table.columns[i].name == name) return i;
  }
  return 0;
}

// A value of another type than its column is read as is taken only where
// the conversion is exact; anything else fails the read of its message.
struct ExactValueCase {
  const char* name;
  const char* column;
  jetwriter::ColumnType type;
  jetwriter::Value value;
  bool read;
  std::function<bool(const MailRecord&)> holds;  // when read
  friend void PrintTo(const ExactValueCase& c, std::ostream* os) { *os << c.name; }
};

class ExactValueTest : public ::testing::TestWithParam<ExactValueCase> {};

TEST_P(ExactValueTest, IsStoredAsWhatItIsOrFailsTheRead) {
  const ExactValueCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.File("mail.003");
  std::vector<jetwriter::Value> row(17);
  row[0] = jetwriter::Value::Int(5);
  row[1] = jetwriter::Value::Text("uidl-5");
  row[ColumnIndex(c.column)] = c.value;
  std::string error;
  ASSERT_TRUE(WriteEmails(path, c.column, c.type, {row}, &error)) << error;

  CJetMailStore store;
  ASSERT_TRUE(store.Open(path.c_str()));
  std::vector<int32_t> ids;
  ASSERT_EQ(store.GetMailIds(ids), 1);
  MailRecord record;
  record.f_subject = "before";
  ASSERT_EQ(store.ReadMail(5, record), c.read);
  if (c.read) {
    EXPECT_TRUE(c.holds(record));
    EXPECT_EQ(record.f_uidl, "uidl-5");
  } else {
    EXPECT_EQ(record.f_subject, "before");  // a failed read leaves the record as it was
    EXPECT_EQ(record.f_uidl, "");
  }
}

using jetwriter::ColumnType;
using jetwriter::Value;

INSTANTIATE_TEST_SUITE_P(
    Cases, ExactValueTest,
    ::testing::Values(
        ExactValueCase{"Int16", "f_folderid", ColumnType::kInt16, Value::Int(-300), true,
                       [](const MailRecord& r) { return r.f_folderid == -300; }},
        ExactValueCase{"BooleanTrue", "f_read", ColumnType::kBoolean, Value::Bool(true), true,
                       [](const MailRecord& r) { return r.f_read == -1; }},
        ExactValueCase{"BooleanFalse", "f_read", ColumnType::kBoolean, Value::Bool(false), true,
                       [](const MailRecord& r) { return r.f_read == 0; }},
        ExactValueCase{"BinaryBody", "f_mimetext", ColumnType::kOle,
                       Value::Bytes(std::string("From: a\r\n\xE4\0z", 12)), true,
                       [](const MailRecord& r) {
                         return r.f_mimetext == std::string("From: a\r\n\xE4\0z", 12);
                       }},
        ExactValueCase{"NullBinaryBody", "f_mimetext", ColumnType::kOle, Value::Null(), true,
                       [](const MailRecord& r) { return r.f_mimetext.empty(); }},
        ExactValueCase{"DateTime", "f_date", ColumnType::kDateTime, Value::Real(45000.5), false,
                       nullptr},
        ExactValueCase{"WholeDouble", "f_size", ColumnType::kDouble, Value::Real(2048), true,
                       [](const MailRecord& r) { return r.f_size == 2048; }},
        ExactValueCase{"FractionalDouble", "f_size", ColumnType::kDouble, Value::Real(2048.5),
                       false, nullptr},
        ExactValueCase{"BinarySubject", "f_subject", ColumnType::kOle, Value::Bytes("subject"),
                       false, nullptr},
        ExactValueCase{"NumberInText", "f_tag", ColumnType::kInt32, Value::Int(4), false, nullptr},
        ExactValueCase{"TextInInteger", "f_size", ColumnType::kText, Value::Text("2048"), false,
                       nullptr}),
    [](const ::testing::TestParamInfo<ExactValueCase>& info) { return info.param.name; });

// Rows sharing an f_id (nothing makes it unique without an index) are each
// read once, by the call at their listing position; a call that could only
// mean a row read already, or cannot be told apart, fails.
struct DuplicateIdCase {
  const char* name;
  std::vector<int32_t> ids;       // the rows' f_id in table order; f_uidl is "u<row>"
  std::vector<int32_t> calls;     // ReadMail, after GetMailIds
  std::vector<std::string> read;  // per call: the UIDL read, "" for a failed call
  friend void PrintTo(const DuplicateIdCase& c, std::ostream* os) { *os << c.name; }
};

class DuplicateIdTest : public ::testing::TestWithParam<DuplicateIdCase> {};

TEST_P(DuplicateIdTest, EveryRowIsReadAtMostOnce) {
  const DuplicateIdCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.File("mail.003");
  std::vector<std::vector<Value>> rows;
  for (size_t i = 0; i < c.ids.size(); ++i) {
    rows.push_back({Value::Int(c.ids[i]), Value::Text("u" + std::to_string(i))});
  }
  std::string error;
  ASSERT_TRUE(WriteEmails(path, "", ColumnType::kInt32, rows, &error)) << error;

  CJetMailStore store;
  ASSERT_TRUE(store.Open(path.c_str()));
  std::vector<int32_t> ids;
  ASSERT_EQ(store.GetMailIds(ids), static_cast<int32_t>(c.ids.size()));
  EXPECT_EQ(ids, c.ids);
  std::vector<std::string> read;
  for (const int32_t id : c.calls) {
    MailRecord record;
    read.push_back(store.ReadMail(id, record) ? record.f_uidl : "");
    if (!read.back().empty()) {
      EXPECT_EQ(record.f_id, id);
    }
  }
  EXPECT_EQ(read, c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateIdTest,
    ::testing::Values(DuplicateIdCase{"Adjacent", {7, 7, 3}, {7, 7, 3}, {"u0", "u1", "u2"}},
                      DuplicateIdCase{"Apart", {7, 3, 7}, {7, 3, 7}, {"u0", "u1", "u2"}},
                      DuplicateIdCase{"FirstSkipped", {7, 3, 7}, {3, 7}, {"u1", "u2"}},
                      DuplicateIdCase{"LastSkipped", {7, 3, 7}, {7, 3}, {"u0", "u1"}},
                      DuplicateIdCase{"OneCallTooMany", {7, 3, 7}, {7, 7, 7}, {"u0", "u2", ""}},
                      DuplicateIdCase{
                          "BehindTheListing", {7, 3, 7, 9}, {3, 7, 9, 7}, {"u1", "u2", "u3", ""}},
                      // A unique id out of listing order is read by its own query.
                      DuplicateIdCase{"UniqueOutOfOrder", {7, 3, 9}, {9, 3, 7}, {"u2", "u1", "u0"}},
                      DuplicateIdCase{"NotListed", {7, 3}, {7, 4, 3}, {"u0", "", "u1"}}),
    [](const ::testing::TestParamInfo<DuplicateIdCase>& info) { return info.param.name; });

TEST(LegacyStoreOverProviderTest, WithoutAListingAnIdInTwoRowsIsNotRead) {
  TempFolder folder;
  const std::string path = folder.File("mail.003");
  std::string error;
  ASSERT_TRUE(WriteEmails(path, "", ColumnType::kInt32,
                          {{Value::Int(7), Value::Text("a")},
                           {Value::Int(7), Value::Text("b")},
                           {Value::Int(8), Value::Text("c")}},
                          &error))
      << error;
  CJetMailStore store;
  ASSERT_TRUE(store.Open(path.c_str()));
  MailRecord record;
  EXPECT_FALSE(store.ReadMail(7, record));
  ASSERT_TRUE(store.ReadMail(8, record));
  EXPECT_EQ(record.f_uidl, "c");
}

}  // namespace
