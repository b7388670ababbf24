// The database layer and the legacy store over the stand-in provider: real
// Jet sample files and legacy stores written for the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/AdoConnection.h"
#include "db/AdoRecordset.h"
#include "migration/JetMailStore.h"
#include "platform/jetprovider/ProviderFaults.h"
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
  const char* why = "";  // when not read: a part of the read problem's detail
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
  const OutcomeProblem problem = store.LastReadProblem();
  if (c.read) {
    EXPECT_TRUE(c.holds(record));
    EXPECT_EQ(record.f_uidl, "uidl-5");
    EXPECT_EQ(problem.reason, OutcomeReason::kNone);
  } else {
    EXPECT_EQ(record.f_subject, "before");  // a failed read leaves the record as it was
    EXPECT_EQ(record.f_uidl, "");
    // The column that failed, and why.
    EXPECT_EQ(problem.reason, OutcomeReason::kRowUnreadable);
    EXPECT_EQ(problem.column, c.column);
    EXPECT_NE(problem.detail.find(c.why), std::string::npos) << problem.detail;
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
                       nullptr, "a value of type VT_DATE where a whole number is expected"},
        ExactValueCase{"WholeDouble", "f_size", ColumnType::kDouble, Value::Real(2048), true,
                       [](const MailRecord& r) { return r.f_size == 2048; }},
        ExactValueCase{"FractionalDouble", "f_size", ColumnType::kDouble, Value::Real(2048.5),
                       false, nullptr, "not a whole number within 32 bits"},
        ExactValueCase{"BinarySubject", "f_subject", ColumnType::kOle, Value::Bytes("subject"),
                       false, nullptr, "a value of type VT_ARRAY|VT_UI1 where text is expected"},
        ExactValueCase{"NumberInText", "f_tag", ColumnType::kInt32, Value::Int(4), false, nullptr,
                       "a value of type VT_I4 where text is expected"},
        ExactValueCase{"TextInInteger", "f_size", ColumnType::kText, Value::Text("2048"), false,
                       nullptr, "a value of type VT_BSTR where a whole number is expected"}),
    [](const ::testing::TestParamInfo<ExactValueCase>& info) { return info.param.name; });

// Rows sharing an f_id (nothing makes it unique without an index) are each
// read once, by the call at their listing position; a call that could only
// mean a row read already, or cannot be told apart, fails.
struct DuplicateIdCase {
  const char* name;
  std::vector<int32_t> ids;    // the rows' f_id in table order; f_uidl is "u<row>"
  std::vector<int32_t> calls;  // ReadMail, after GetMailIds
  // Per call: the UIDL read, or for a failed call "!" and why.
  std::vector<std::string> read;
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
    const bool readIt = store.ReadMail(id, record);
    read.push_back(readIt ? record.f_uidl : "!" + store.LastReadProblem().detail);
    if (readIt) {
      EXPECT_EQ(record.f_id, id);
    }
  }
  EXPECT_EQ(read, c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateIdTest,
    ::testing::Values(
        DuplicateIdCase{"Adjacent", {7, 7, 3}, {7, 7, 3}, {"u0", "u1", "u2"}},
        DuplicateIdCase{"Apart", {7, 3, 7}, {7, 3, 7}, {"u0", "u1", "u2"}},
        DuplicateIdCase{"FirstSkipped", {7, 3, 7}, {3, 7}, {"u1", "u2"}},
        DuplicateIdCase{"LastSkipped", {7, 3, 7}, {7, 3}, {"u0", "u1"}},
        DuplicateIdCase{"OneCallTooMany",
                        {7, 3, 7},
                        {7, 7, 7},
                        {"u0", "u2", "!id listed more than once, its row read already"}},
        DuplicateIdCase{"BehindTheListing",
                        {7, 3, 7, 9},
                        {3, 7, 9, 7},
                        {"u1", "u2", "u3", "!id listed more than once, its row read already"}},
        // A unique id out of listing order is read by its own query.
        DuplicateIdCase{"UniqueOutOfOrder", {7, 3, 9}, {9, 3, 7}, {"u2", "u1", "u0"}},
        DuplicateIdCase{"NotListed", {7, 3}, {7, 4, 3}, {"u0", "!row not found", "u1"}}),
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
  EXPECT_EQ(store.LastReadProblem().detail, "the id is in more than one row");
  ASSERT_TRUE(store.ReadMail(8, record));
  EXPECT_EQ(record.f_uidl, "c");
}

// Jet 4 page fields of the files the Jet writer makes (unencoded pages).
constexpr size_t kPageSize = 4096;
constexpr char kDataPage = 0x01;
constexpr char kDefinitionPage = 0x02;
constexpr uint32_t kCatalogDefinition = 2;
constexpr size_t kOwner = 4;  // a data page's owner: its table's definition page, or "LVAL"

uint32_t OwnerOf(const std::string& image, uint32_t page) {
  const size_t at = page * kPageSize + kOwner;
  uint32_t owner = 0;
  for (int n = 3; n >= 0; --n) owner = owner << 8 | static_cast<unsigned char>(image[at + n]);
  return owner;
}

// The pages of `image` that pass `test`.
std::vector<uint32_t> PagesWhere(const std::string& image,
                                 const std::function<bool(const char* page, uint32_t)>& test) {
  std::vector<uint32_t> pages;
  for (uint32_t page = 1; page < image.size() / kPageSize; ++page) {
    if (test(image.data() + page * kPageSize, page)) pages.push_back(page);
  }
  return pages;
}

// The data pages of t_emails, the only user table of a written store.
std::vector<uint32_t> MessageDataPages(const std::string& image) {
  const std::vector<uint32_t> definitions = PagesWhere(image, [](const char* page, uint32_t n) {
    return page[0] == kDefinitionPage && n != kCatalogDefinition;
  });
  if (definitions.size() != 1) return {};
  return PagesWhere(image, [&](const char* page, uint32_t n) {
    return page[0] == kDataPage && OwnerOf(image, n) == definitions[0];
  });
}

std::vector<uint32_t> LongValuePages(const std::string& image) {
  return PagesWhere(image, [](const char* page, uint32_t) {
    return page[0] == kDataPage && std::string(page + kOwner, 4) == "LVAL";
  });
}

// A written store of three messages at `path`.
std::string WriteStore(const TempFolder& folder) {
  std::string path = folder.File("mail.003");
  jetwriter::LegacyStoreOptions options;
  options.messages = 3;
  std::string error;
  EXPECT_TRUE(jetwriter::WriteLegacyStore(path, options, &error)) << error;
  return path;
}

// A written store of 12 messages, cut to `size(pages)` bytes.
std::string WriteCutStore(const TempFolder& folder, const std::function<size_t(size_t)>& size) {
  std::string path = folder.File("mail.003");
  jetwriter::LegacyStoreOptions options;
  options.messages = 12;
  std::string error;
  EXPECT_TRUE(jetwriter::WriteLegacyStore(path, options, &error)) << error;
  const std::string image = ReadFile(path);
  WriteFile(path, image.substr(0, size(image.size() / kPageSize)));
  return path;
}

// Why a store does not open, or its listing is not complete, over the
// stand-in provider: FirstProblem after Open and, when it opened, GetMailIds.
struct LegacyProblemCase {
  const char* name;
  std::function<std::string(const TempFolder&)> make;  // makes the store; its path
  const char* password;                                // null: the store's own
  jetprovider::ProviderFault fault;
  bool writerHolds;  // another program holds the file for writing
  bool opens;
  OutcomeReason reason;
  const char* detail;  // a part of the detail
  friend void PrintTo(const LegacyProblemCase& c, std::ostream* os) { *os << c.name; }
};

class LegacyProblemTest : public ::testing::TestWithParam<LegacyProblemCase> {};

TEST_P(LegacyProblemTest, TellsWhyTheStoreCannotBeListed) {
  const LegacyProblemCase& c = GetParam();
  TempFolder folder;
  const std::string path = c.make(folder);
  std::unique_ptr<WriterLock> writer;
  if (c.writerHolds) {
    writer = std::make_unique<WriterLock>(path);
    ASSERT_TRUE(writer->Held());
  }
  jetprovider::ScopedProviderFault fault(c.fault);
  CJetMailStore store;
  if (c.password != nullptr) store.SetPassword(c.password);
  ASSERT_EQ(store.Open(path.c_str()), c.opens);
  if (c.opens) {
    std::vector<int32_t> ids;
    store.GetMailIds(ids);
    EXPECT_EQ(store.LastOutcome(), c.reason == OutcomeReason::kNone ? MailStoreOutcome::kDone
                                                                    : MailStoreOutcome::kFailed);
  }
  store.Close();
  const OutcomeProblem problem = store.FirstProblem();
  EXPECT_EQ(problem.reason, c.reason);
  EXPECT_NE(problem.detail.find(c.detail), std::string::npos) << problem.detail;
  EXPECT_EQ(problem.page, -1);  // the provider does not tell the page
}

using jetprovider::ProviderFault;

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyProblemTest,
    ::testing::Values(
        LegacyProblemCase{"Readable", WriteStore, nullptr, ProviderFault::kNone, false, true,
                          OutcomeReason::kNone, ""},
        LegacyProblemCase{"WrongPassword", WriteStore, "another", ProviderFault::kNone, false,
                          false, OutcomeReason::kWrongPassword, "HRESULT 0x80040E4D"},
        LegacyProblemCase{"HeldByAWriter", WriteStore, nullptr, ProviderFault::kNone, true, false,
                          OutcomeReason::kLegacyHeld, "HRESULT 0x80030020"},
        LegacyProblemCase{"TextFile",
                          [](const TempFolder& f) {
                            WriteFile(f.File("mail.003"), "Subject: not a database\r\n");
                            return f.File("mail.003");
                          },
                          nullptr, ProviderFault::kNone, false, false, OutcomeReason::kLegacyNotJet,
                          "does not begin as a Jet database"},
        LegacyProblemCase{"EmptyFile",
                          [](const TempFolder& f) {
                            WriteFile(f.File("mail.003"), "");
                            return f.File("mail.003");
                          },
                          nullptr, ProviderFault::kNone, false, false, OutcomeReason::kLegacyNotJet,
                          "empty"},
        // Cut in the middle of a page: the catalog still reads, the messages' pages do not.
        LegacyProblemCase{"CutMidPage",
                          [](const TempFolder& f) {
                            return WriteCutStore(
                                f, [](size_t pages) { return pages / 2 * kPageSize + 100; });
                          },
                          nullptr, ProviderFault::kNone, false, true,
                          OutcomeReason::kLegacyTruncated, "not a whole number of 4096-byte pages"},
        LegacyProblemCase{"CutToTwoPages",
                          [](const TempFolder& f) {
                            return WriteCutStore(f, [](size_t) { return 2 * kPageSize; });
                          },
                          nullptr, ProviderFault::kNone, false, false,
                          OutcomeReason::kLegacyTruncated, "2 pages"},
        LegacyProblemCase{"DamagedDataPage",
                          [](const TempFolder& f) {
                            std::string path = WriteStore(f);
                            std::string image = ReadFile(path);
                            const std::vector<uint32_t> pages = MessageDataPages(image);
                            EXPECT_FALSE(pages.empty());
                            if (!pages.empty())
                              image[pages[0] * kPageSize] = 0x04;  // an index leaf
                            WriteFile(path, image);
                            return path;
                          },
                          nullptr, ProviderFault::kNone, false, true, OutcomeReason::kLegacyDamaged,
                          "damaged page (HRESULT 0x80030109)"},
        LegacyProblemCase{"NoMessageTable",
                          [](const TempFolder& f) {
                            std::string path = f.File("mail.003");
                            jetwriter::TableSpec table = jetwriter::LegacyStoreTable();
                            table.name = "t_other";
                            jetwriter::WriterOptions options;
                            options.password = jetwriter::kLegacyStorePassword;
                            std::string error;
                            auto writer =
                                jetwriter::JetWriter::Create(path, table, options, &error);
                            EXPECT_TRUE(writer && writer->Finish(&error)) << error;
                            return path;
                          },
                          nullptr, ProviderFault::kNone, false, true,
                          OutcomeReason::kNoMessageTable, "no table t_emails (HRESULT 0x80040E37)"},
        LegacyProblemCase{"CountDisagrees", WriteStore, nullptr, ProviderFault::kNoTableRows, false,
                          true, OutcomeReason::kRowCountDisagrees,
                          "listed 0 rows, the table counts 3"},
        LegacyProblemCase{"CountNotRun", WriteStore, nullptr, ProviderFault::kNoRowsAtAll, false,
                          true, OutcomeReason::kRowCountDisagrees,
                          "the row count could not be read"},
        LegacyProblemCase{"Missing", [](const TempFolder& f) { return f.File("mail.003"); },
                          nullptr, ProviderFault::kNone, false, false,
                          OutcomeReason::kLegacyUnopenable, "missing"},
        LegacyProblemCase{"Folder", [](const TempFolder& f) { return f.Path().string(); }, nullptr,
                          ProviderFault::kNone, false, false, OutcomeReason::kLegacyUnopenable,
                          "not a regular file"},
        LegacyProblemCase{"Fifo",
                          [](const TempFolder& f) {
                            std::string fifo = f.File("mail.003");
                            EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                            return fifo;
                          },
                          nullptr, ProviderFault::kNone, false, false,
                          OutcomeReason::kLegacyUnopenable, "not a regular file"}),
    [](const ::testing::TestParamInfo<LegacyProblemCase>& info) { return info.param.name; });

// A damaged long value fails the read of its row alone: the listing, which
// reads no long value, is complete.
TEST(LegacyStoreOverProviderTest, ADamagedLongValueFailsItsRowAsDamaged) {
  TempFolder folder;
  const std::string path = folder.File("mail.003");
  // Row 9's source is long enough for pages of its own.
  std::vector<Value> row(17);
  row[0] = Value::Int(9);
  row[1] = Value::Text("c");
  row[ColumnIndex("f_mimetext")] = Value::Text(std::string(20000, 'x'));
  std::string error;
  ASSERT_TRUE(
      WriteEmails(path, "", ColumnType::kInt32, {{Value::Int(7), Value::Text("a")}, row}, &error))
      << error;
  std::string image = ReadFile(path);
  const std::vector<uint32_t> pages = LongValuePages(image);
  ASSERT_FALSE(pages.empty());
  for (const uint32_t page : pages) image[page * kPageSize] = 0x04;  // no longer a data page
  WriteFile(path, image);

  CJetMailStore store;
  ASSERT_TRUE(store.Open(path.c_str()));
  std::vector<int32_t> ids;
  ASSERT_EQ(store.GetMailIds(ids), 2);
  EXPECT_EQ(store.LastOutcome(), MailStoreOutcome::kDone);
  MailRecord record;
  EXPECT_TRUE(store.ReadMail(7, record));
  EXPECT_FALSE(store.ReadMail(9, record));
  const OutcomeProblem problem = store.LastReadProblem();
  EXPECT_EQ(problem.reason, OutcomeReason::kLegacyDamaged);
  // The provider reads a row's values at once: no column is named.
  EXPECT_EQ(problem.column, "");
  EXPECT_NE(problem.detail.find("HRESULT 0x80030109"), std::string::npos) << problem.detail;
  EXPECT_EQ(store.FirstProblem().reason, OutcomeReason::kNone);
}

}  // namespace
