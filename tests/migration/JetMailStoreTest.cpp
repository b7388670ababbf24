// CJetMailStore over a fake database connection: opening, the id listing and
// its outcome, and how one row becomes a MailRecord.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <ostream>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "db/AdoRecordset.h"
#include "db/DbConnection.h"
#include "migration/JetMailStore.h"
#include "tests/common/TempFolder.h"
#include "tests/db/FakeAdo.h"

namespace {

// A connection that records its calls and answers Execute from a script. A
// result is handed over at its end, as the real connection leaves a SELECT.
class FakeDbConnection : public CDbConnection {
 public:
  struct Answer {
    int32_t count = 0;
    FakeRecordset* rows = nullptr;
  };

  // `callsAtDestruction` receives the calls made when the connection is destroyed.
  explicit FakeDbConnection(std::vector<std::string>* callsAtDestruction)
      : m_callsAtDestruction(callsAtDestruction) {}
  ~FakeDbConnection() override { *m_callsAtDestruction = calls; }

  bool Open(const char* dataSource, const char* password) override {
    calls.push_back(std::string("Open ") + dataSource + " " + password);
    m_open = openResult;
    lastResult = openResult ? S_OK : failureResult;
    return openResult;
  }
  void Close() override {
    calls.push_back("Close");
    m_open = false;
  }
  bool IsOpen() override { return m_open; }
  int32_t Execute(const char* statement, CAdoRecordset* recipient) override {
    statements.push_back(statement);
    Answer result = answer ? answer(statement) : Answer{};
    // No result handed over: the statement failed.
    lastResult = result.rows != nullptr ? S_OK : failureResult;
    if (result.rows != nullptr && recipient != nullptr) {
      result.rows->MoveLast();
      result.rows->MoveNext();
      recipient->Attach(result.rows);
    }
    return result.count;
  }
  // The store reads only: an updatable recordset is never asked for.
  bool OpenRecordset(CAdoRecordset&, const char* statement) override {
    ADD_FAILURE() << "an updatable recordset on " << statement;
    lastResult = failureResult;
    return false;
  }
  // A static recordset is answered from the script, as Execute is; a
  // forward-only one hands over `scan`. Either stands on its first row; no
  // result (or no scan) fails.
  bool OpenReadOnlyRecordset(CAdoRecordset& recipient, const char* statement,
                             ReadCursor cursor) override {
    cursors.emplace_back(statement, cursor);
    FakeRecordset* rows = nullptr;
    if (cursor == ReadCursor::kStatic) {
      statements.push_back(statement);
      rows = answer ? answer(statement).rows : nullptr;
    } else {
      opened.push_back(statement);
      rows = scan;
    }
    lastResult = rows != nullptr ? S_OK : failureResult;
    if (rows == nullptr) return false;
    rows->MoveFirst();
    recipient.Attach(rows);
    return true;
  }
  void Lock() override {}
  void Unlock() override {}
  HRESULT LastResult() const override { return lastResult; }

  std::function<Answer(const std::string&)> answer;
  bool openResult = true;
  HRESULT failureResult = E_FAIL;  // what a failing call reports
  HRESULT lastResult = S_OK;
  std::vector<std::string> calls;
  std::vector<std::string> statements;
  FakeRecordset* scan = nullptr;
  std::vector<std::string> opened;  // the statements of forward-only recordsets
  // Every read-only recordset asked for: its statement and cursor.
  std::vector<std::pair<std::string, ReadCursor>> cursors;

 private:
  std::vector<std::string>* m_callsAtDestruction;
  bool m_open = false;
};

const std::vector<std::string> kEmailColumns = {"f_id",
                                                "f_uidl",
                                                "f_subject",
                                                "f_from",
                                                "f_to",
                                                "f_cc",
                                                "f_bcc",
                                                "f_date",
                                                "f_size",
                                                "f_mimetext",
                                                "f_folderid",
                                                "f_read",
                                                "f_attachmentcount",
                                                "f_history",
                                                "f_tag",
                                                "f_hasbody",
                                                "f_deleted"};

class JetMailStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_connection = new FakeDbConnection(&m_callsAtDestruction);
    m_store = std::make_unique<CJetMailStore>(m_connection);
  }

  // Answers a COUNT(*) with `tableCount` (null: the statement fails) and
  // every other Execute with `rows` (counted as `count` rows).
  void AnswerWith(FakeRecordset* rows, int32_t count, const FakeValue* tableCount) {
    m_countResult = tableCount != nullptr ? FakeCountResult(*tableCount) : nullptr;
    FakeRecordset* counted = m_countResult.get();
    m_connection->answer = [rows, count, counted](const std::string& statement) {
      if (IsCountStatement(statement)) {
        return FakeDbConnection::Answer{counted != nullptr ? 1 : 0, counted};
      }
      return FakeDbConnection::Answer{count, rows};
    };
  }
  // The same with a COUNT(*) that agrees with `count`.
  void AnswerWith(FakeRecordset* rows, int32_t count) {
    const FakeValue tableCount = FakeValue::Int(count);
    AnswerWith(rows, count, &tableCount);
  }

  std::vector<std::string> m_callsAtDestruction = {"not destroyed"};
  std::unique_ptr<FakeRecordset> m_countResult;  // outlives the store
  FakeDbConnection* m_connection = nullptr;      // owned by the store
  std::unique_ptr<CJetMailStore> m_store;
};

const char kListStatement[] = "SELECT f_id, f_uidl FROM t_emails";
const char kCountStatement[] = "SELECT COUNT(*) FROM t_emails";

TEST_F(JetMailStoreTest, OpenChecksTheFileThenReopensWithThePassword) {
  const std::string folder = ::testing::TempDir();
  const std::string path = folder + "/jet_mail_store_test_" + std::to_string(getpid()) + ".003";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);

  // A FIFO with no writer would block whoever opens it for reading: Open
  // returns at once without opening it.
  const std::string fifo = path + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(m_store->Open((path + ".missing").c_str()));
  EXPECT_FALSE(m_store->Open(folder.c_str()));  // a folder is no store file
  EXPECT_FALSE(m_store->Open(fifo.c_str()));
  EXPECT_FALSE(m_store->Open("/dev/zero"));  // endless, like a FIFO with a writer
  std::remove(fifo.c_str());
  EXPECT_TRUE(m_connection->calls.empty());

  EXPECT_TRUE(m_store->Open(path.c_str()));
  m_store->SetPassword("other");
  m_connection->openResult = false;
  EXPECT_FALSE(m_store->Open(path.c_str()));
  EXPECT_EQ(m_connection->calls,
            (std::vector<std::string>{"Close", "Open " + path + " qb_storevaults_k71mw", "Close",
                                      "Open " + path + " other"}));
  std::remove(path.c_str());
}

constexpr size_t kPage = 4096;  // a Jet 4 page

// A Jet 4 file head: the signature, version byte 1 (Jet 4), `size` bytes in
// all (zeros after the head).
std::string Jet4File(size_t size, char version = 1) {
  std::string bytes(size, '\0');
  const std::string head = std::string("\0\x01\0\0Standard Jet DB\0", 20) + version;
  bytes.replace(0, std::min(size, head.size()), head, 0, std::min(size, head.size()));
  return bytes;
}

// Why Open failed: the connection's HRESULT first, then a look at the file,
// made only when the connection did not open it.
struct OpenProblemCase {
  const char* name;
  std::string content;  // the file's bytes
  bool opens;           // the connection opens it
  HRESULT result;       // what the connection reports when it does not
  OutcomeReason reason;
  const char* detail;  // a part of the detail
  friend void PrintTo(const OpenProblemCase& c, std::ostream* os) { *os << c.name; }
};

class JetMailStoreOpenProblemTest : public JetMailStoreTest,
                                    public ::testing::WithParamInterface<OpenProblemCase> {};

TEST_P(JetMailStoreOpenProblemTest, ClassifiesTheFailure) {
  const OpenProblemCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.File("mail.003");
  WriteFile(path, c.content);
  m_connection->openResult = c.opens;
  m_connection->failureResult = c.result;
  EXPECT_EQ(m_store->Open(path.c_str()), c.opens);
  m_store->Close();  // kept across Close
  const OutcomeProblem problem = m_store->FirstProblem();
  EXPECT_EQ(problem.reason, c.reason);
  EXPECT_NE(problem.detail.find(c.detail), std::string::npos) << problem.detail;
  EXPECT_EQ(problem.page, -1);
  EXPECT_EQ(problem.column, "");

  // The next Open forgets it.
  m_connection->openResult = true;
  EXPECT_TRUE(m_store->Open(path.c_str()));
  EXPECT_EQ(m_store->FirstProblem().reason, OutcomeReason::kNone);
}

const HRESULT kAuthFailed = static_cast<HRESULT>(0x80040E4Du);      // DB_SEC_E_AUTH_FAILED
const HRESULT kShareViolation = static_cast<HRESULT>(0x80030020u);  // STG_E_SHAREVIOLATION
const HRESULT kInvalidHeader = static_cast<HRESULT>(0x800300FBu);   // STG_E_INVALIDHEADER
const HRESULT kDocfileCorrupt = static_cast<HRESULT>(0x80030109u);  // STG_E_DOCFILECORRUPT
const HRESULT kNoTable = static_cast<HRESULT>(0x80040E37u);         // DB_E_NOTABLE
const std::string kWholeFile = Jet4File(5 * kPage);

INSTANTIATE_TEST_SUITE_P(
    Cases, JetMailStoreOpenProblemTest,
    ::testing::Values(
        OpenProblemCase{"WrongPassword", kWholeFile, false, kAuthFailed,
                        OutcomeReason::kWrongPassword, "HRESULT 0x80040E4D"},
        OpenProblemCase{"HeldByAWriter", kWholeFile, false, kShareViolation,
                        OutcomeReason::kLegacyHeld, "HRESULT 0x80030020"},
        OpenProblemCase{"WholeFileOtherFailure", kWholeFile, false, E_FAIL,
                        OutcomeReason::kLegacyUnopenable, "HRESULT 0x80004005"},
        OpenProblemCase{"ProviderFindsNoJet", kWholeFile, false, kInvalidHeader,
                        OutcomeReason::kLegacyNotJet, "HRESULT 0x800300FB"},
        OpenProblemCase{"ProviderFindsDamage", kWholeFile, false, kDocfileCorrupt,
                        OutcomeReason::kLegacyDamaged, "HRESULT 0x80030109"},
        OpenProblemCase{"TextFile", "From: a@example.org\r\n\r\nhello\r\n", false, E_FAIL,
                        OutcomeReason::kLegacyNotJet, "does not begin as a Jet database"},
        OpenProblemCase{"EmptyFile", "", false, E_FAIL, OutcomeReason::kLegacyNotJet, "empty"},
        OpenProblemCase{"Jet3File", Jet4File(5 * kPage / 2, 0), false, E_FAIL,
                        OutcomeReason::kLegacyNotJet, "version byte 0"},
        OpenProblemCase{"NewerFormat", Jet4File(5 * kPage, 2), false, E_FAIL,
                        OutcomeReason::kLegacyNotJet, "version byte 2"},
        OpenProblemCase{"CutMidPage", Jet4File(3 * kPage + 100), false, E_FAIL,
                        OutcomeReason::kLegacyTruncated, "12388 bytes, not a whole number"},
        // The look tells more than the provider's damage.
        OpenProblemCase{"CutMidPageFoundDamaged", Jet4File(3 * kPage + 100), false, kDocfileCorrupt,
                        OutcomeReason::kLegacyTruncated, "12388 bytes"},
        OpenProblemCase{"TooFewPages", Jet4File(2 * kPage), false, E_FAIL,
                        OutcomeReason::kLegacyTruncated, "2 pages"},
        OpenProblemCase{"EndsInTheHeader", Jet4File(10), false, E_FAIL,
                        OutcomeReason::kLegacyTruncated, "ends within its header"},
        // The look never refuses what the connection opens.
        OpenProblemCase{"TextFileTheConnectionOpens", "hello", true, S_OK, OutcomeReason::kNone,
                        ""}),
    [](const ::testing::TestParamInfo<OpenProblemCase>& info) { return info.param.name; });

// Paths refused before the connection is asked.
struct RefusedPathCase {
  const char* name;
  std::function<std::string(const TempFolder&)> make;  // makes the path
  const char* detail;
  friend void PrintTo(const RefusedPathCase& c, std::ostream* os) { *os << c.name; }
};

class JetMailStoreRefusedPathTest : public JetMailStoreTest,
                                    public ::testing::WithParamInterface<RefusedPathCase> {};

TEST_P(JetMailStoreRefusedPathTest, IsUnopenableWithoutAConnection) {
  TempFolder folder;
  const std::string path = GetParam().make(folder);
  EXPECT_FALSE(m_store->Open(path.c_str()));
  EXPECT_TRUE(m_connection->calls.empty());
  const OutcomeProblem problem = m_store->FirstProblem();
  EXPECT_EQ(problem.reason, OutcomeReason::kLegacyUnopenable);
  EXPECT_NE(problem.detail.find(GetParam().detail), std::string::npos) << problem.detail;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JetMailStoreRefusedPathTest,
    ::testing::Values(
        RefusedPathCase{"Missing", [](const TempFolder& f) { return f.File("mail.003"); },
                        "missing"},
        RefusedPathCase{"Folder", [](const TempFolder& f) { return f.Path().string(); },
                        "not a regular file"},
        RefusedPathCase{"Fifo",
                        [](const TempFolder& f) {
                          std::string fifo = f.File("mail.003");
                          EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                          return fifo;
                        },
                        "not a regular file"},
        RefusedPathCase{"Device", [](const TempFolder&) { return std::string("/dev/zero"); },
                        "not a regular file"}),
    [](const ::testing::TestParamInfo<RefusedPathCase>& info) { return info.param.name; });

TEST_F(JetMailStoreTest, LifecycleAndFixedAnswers) {
  EXPECT_TRUE(m_store->Close());  // never opened
  EXPECT_EQ(m_store->LastOutcome(), MailStoreOutcome::kFailed);
  EXPECT_FALSE(m_store->WriteMail(MailRecord()));
  EXPECT_EQ(m_store->LastOutcome(), MailStoreOutcome::kFailed);
  m_connection->calls.clear();
  m_store.reset();  // closes, then deletes the connection
  EXPECT_EQ(m_callsAtDestruction, std::vector<std::string>{"Close"});

  CJetMailStore without(nullptr);
  std::vector<int32_t> ids = {4};
  MailRecord record;
  EXPECT_FALSE(without.Open("/"));
  EXPECT_EQ(without.GetMailIds(ids), 1);
  EXPECT_FALSE(without.ReadMail(4, record));
  EXPECT_TRUE(without.Close());
}

// The listing walks the rows, then the table's COUNT(*) must agree with the
// number of rows walked (every row stood on, also one whose id cannot be
// read) for the listing to be done.
struct ListingCase {
  const char* name;
  std::vector<int32_t> rowIds;
  bool handOver;  // the statement ran and a result came back
  int failMoveNextAtRow;
  HRESULT collectResult;
  bool idsAsText;  // the id column delivers text, not integers
  // What COUNT(*) answers; FakeValue::Null() for a statement that fails.
  FakeValue tableCount;
  std::vector<int32_t> expectedIds;  // after the ids already there ({1})
  MailStoreOutcome expectedOutcome;
  int64_t expectedListedRows;
  int64_t expectedCountedRows;
  // FirstProblem after the listing: its reason, column, and a part of its detail.
  OutcomeReason expectedReason;
  const char* expectedColumn;
  const char* expectedDetail;
  friend void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }
};

class JetMailStoreListingTest : public JetMailStoreTest,
                                public ::testing::WithParamInterface<ListingCase> {};

TEST_P(JetMailStoreListingTest, AppendsIdsInRowOrderAndReportsTheOutcome) {
  const ListingCase& c = GetParam();
  std::vector<std::vector<FakeValue>> rows;
  for (int32_t id : c.rowIds) {
    rows.push_back({c.idsAsText ? FakeValue::Text(u"7") : FakeValue::Int(id)});
  }
  FakeRecordset recordset({"f_id"}, rows);
  recordset.failMoveNextAtRow = c.failMoveNextAtRow;
  recordset.collectResult = c.collectResult;
  const bool countRuns = c.tableCount.type != VT_NULL;
  AnswerWith(c.handOver ? &recordset : nullptr, static_cast<int32_t>(c.rowIds.size()),
             countRuns ? &c.tableCount : nullptr);

  std::vector<int32_t> ids = {1};
  const int32_t count = m_store->GetMailIds(ids);
  std::vector<int32_t> expected = {1};
  expected.insert(expected.end(), c.expectedIds.begin(), c.expectedIds.end());
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(count, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(m_store->LastOutcome(), c.expectedOutcome);
  EXPECT_EQ(m_store->ListedRowCount(), c.expectedListedRows);
  EXPECT_EQ(m_store->CountedRowCount(), c.expectedCountedRows);
  const OutcomeProblem problem = m_store->FirstProblem();
  EXPECT_EQ(problem.reason, c.expectedReason);
  EXPECT_EQ(problem.column, c.expectedColumn);
  EXPECT_NE(problem.detail.find(c.expectedDetail), std::string::npos) << problem.detail;
  // The count follows a listing that ran.
  std::vector<std::string> statements = {kListStatement};
  if (c.handOver) statements.push_back(kCountStatement);
  EXPECT_EQ(m_connection->statements, statements);
  EXPECT_EQ(recordset.refs, 0);
  if (m_countResult) {
    EXPECT_EQ(m_countResult->refs, 0);
  }
}

constexpr int64_t kNotCounted = CJetMailStore::kRowsNotCounted;

INSTANTIATE_TEST_SUITE_P(
    Cases, JetMailStoreListingTest,
    ::testing::Values(
        ListingCase{"RowOrder",
                    {7, 3, 9},
                    true,
                    -1,
                    S_OK,
                    false,
                    FakeValue::Int(3),
                    {7, 3, 9},
                    MailStoreOutcome::kDone,
                    3,
                    3,
                    OutcomeReason::kNone,
                    "",
                    ""},
        ListingCase{"EmptyTable",
                    {},
                    true,
                    -1,
                    S_OK,
                    false,
                    FakeValue::Int(0),
                    {},
                    MailStoreOutcome::kDone,
                    0,
                    0,
                    OutcomeReason::kNone,
                    "",
                    ""},
        ListingCase{"StatementFails",
                    {},
                    false,
                    -1,
                    S_OK,
                    false,
                    FakeValue::Int(0),
                    {},
                    MailStoreOutcome::kFailed,
                    0,
                    kNotCounted,
                    OutcomeReason::kNoMessageTable,
                    "",
                    "the listing of t_emails failed (HRESULT 0x80004005)"},
        ListingCase{"ReadErrorInWalk",
                    {7, 3, 9},
                    true,
                    1,
                    S_OK,
                    false,
                    FakeValue::Int(3),
                    {7, 3},
                    MailStoreOutcome::kFailed,
                    2,
                    3,
                    OutcomeReason::kNoMessageTable,
                    "",
                    "past row 2 failed (HRESULT 0x80004005)"},
        ListingCase{"FieldRefused",
                    {7, 3},
                    true,
                    -1,
                    E_FAIL,
                    false,
                    FakeValue::Int(2),
                    {},
                    MailStoreOutcome::kFailed,
                    2,
                    2,
                    OutcomeReason::kRowUnreadable,
                    "f_id",
                    "row 1 of the listing: the id cannot be read (HRESULT 0x80004005)"},
        ListingCase{
            "IdNotAnInteger",
            {7},
            true,
            -1,
            S_OK,
            true,
            FakeValue::Int(1),
            {},
            MailStoreOutcome::kFailed,
            1,
            1,
            OutcomeReason::kRowUnreadable,
            "f_id",
            "row 1 of the listing: a value of type VT_BSTR where a whole number is expected"},
        // The second route to the number of rows.
        ListingCase{"CountHigher",
                    {7, 3, 9},
                    true,
                    -1,
                    S_OK,
                    false,
                    FakeValue::Int(4),
                    {7, 3, 9},
                    MailStoreOutcome::kFailed,
                    3,
                    4,
                    OutcomeReason::kRowCountDisagrees,
                    "",
                    "listed 3 rows, the table counts 4"},
        ListingCase{"CountLower",
                    {7, 3, 9},
                    true,
                    -1,
                    S_OK,
                    false,
                    FakeValue::Int(2),
                    {7, 3, 9},
                    MailStoreOutcome::kFailed,
                    3,
                    2,
                    OutcomeReason::kRowCountDisagrees,
                    "",
                    "listed 3 rows, the table counts 2"},
        ListingCase{"CountFails",
                    {7, 3, 9},
                    true,
                    -1,
                    S_OK,
                    false,
                    FakeValue::Null(),
                    {7, 3, 9},
                    MailStoreOutcome::kFailed,
                    3,
                    kNotCounted,
                    OutcomeReason::kRowCountDisagrees,
                    "",
                    "the row count could not be run (HRESULT 0x80004005)"},
        ListingCase{"CountNotAnInteger",
                    {7, 3, 9},
                    true,
                    -1,
                    S_OK,
                    false,
                    FakeValue::Text(u"3"),
                    {7, 3, 9},
                    MailStoreOutcome::kFailed,
                    3,
                    kNotCounted,
                    OutcomeReason::kRowCountDisagrees,
                    "",
                    "the row count could not be read"},
        // An ADO that hands over no rows of a table that has some.
        ListingCase{"EmptyListingOfACountedTable",
                    {},
                    true,
                    -1,
                    S_OK,
                    false,
                    FakeValue::Int(5),
                    {},
                    MailStoreOutcome::kFailed,
                    0,
                    5,
                    OutcomeReason::kRowCountDisagrees,
                    "",
                    "listed 0 rows, the table counts 5"}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

// A listing statement that fails: its HRESULT tells why.
struct ListingFailureCase {
  const char* name;
  HRESULT result;
  OutcomeReason reason;
  const char* detail;
  friend void PrintTo(const ListingFailureCase& c, std::ostream* os) { *os << c.name; }
};

class JetMailStoreListingFailureTest : public JetMailStoreTest,
                                       public ::testing::WithParamInterface<ListingFailureCase> {};

TEST_P(JetMailStoreListingFailureTest, TellsWhyTheTableCannotBeListed) {
  AnswerWith(nullptr, 0);
  m_connection->failureResult = GetParam().result;
  std::vector<int32_t> ids;
  EXPECT_EQ(m_store->GetMailIds(ids), 0);
  const OutcomeProblem problem = m_store->FirstProblem();
  EXPECT_EQ(problem.reason, GetParam().reason);
  EXPECT_NE(problem.detail.find(GetParam().detail), std::string::npos) << problem.detail;
  // Only the first problem is kept.
  m_connection->failureResult = kDocfileCorrupt;
  m_store->GetMailIds(ids);
  EXPECT_EQ(m_store->FirstProblem().detail, problem.detail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JetMailStoreListingFailureTest,
    ::testing::Values(ListingFailureCase{"NoTable", kNoTable, OutcomeReason::kNoMessageTable,
                                         "no table t_emails (HRESULT 0x80040E37)"},
                      ListingFailureCase{"DamagedPage", kDocfileCorrupt,
                                         OutcomeReason::kLegacyDamaged,
                                         "meets a damaged page (HRESULT 0x80030109)"},
                      ListingFailureCase{"OtherFailure", E_FAIL, OutcomeReason::kNoMessageTable,
                                         "failed (HRESULT 0x80004005)"}),
    [](const ::testing::TestParamInfo<ListingFailureCase>& info) { return info.param.name; });

// The UIDL listing: each pair is a row's id with its UIDL as ReadMail converts
// it, a NULL UIDL as the empty string; every row must be listed for success.
struct UidlListingCase {
  const char* name;
  std::vector<std::vector<FakeValue>> rows;  // f_id, f_uidl
  bool handOver;
  int failMoveNextAtRow;
  HRESULT collectResult;
  std::vector<std::pair<int32_t, std::string>> expected;  // after the pair already there
  bool expectedResult;
  friend void PrintTo(const UidlListingCase& c, std::ostream* os) { *os << c.name; }
};

// Each case alone, and after a listing of ids.
class JetMailStoreUidlListingTest
    : public JetMailStoreTest,
      public ::testing::WithParamInterface<std::tuple<UidlListingCase, bool>> {};

TEST_P(JetMailStoreUidlListingTest, PairsEachIdWithItsConvertedUidl) {
  const UidlListingCase& c = std::get<0>(GetParam());
  const bool afterIds = std::get<1>(GetParam());
  FakeRecordset recordset({"f_id", "f_uidl"}, c.rows);
  recordset.failMoveNextAtRow = c.failMoveNextAtRow;
  recordset.collectResult = c.collectResult;
  AnswerWith(c.handOver ? &recordset : nullptr, static_cast<int32_t>(c.rows.size()));

  std::vector<int32_t> ids;
  if (afterIds) m_store->GetMailIds(ids);
  std::vector<MailUidl> uidls = {{1, "there"}};
  EXPECT_EQ(m_store->GetMailUidls(uidls), c.expectedResult);
  std::vector<std::pair<int32_t, std::string>> pairs;
  pairs.reserve(uidls.size());
  for (const MailUidl& entry : uidls) pairs.emplace_back(entry.id, entry.uidl);
  std::vector<std::pair<int32_t, std::string>> expected = {{1, "there"}};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  if (c.expectedResult) {
    EXPECT_EQ(pairs, expected);
  }
  // After a listing of ids (and its count), the UIDLs it read are handed
  // over; only a listing that did not run leaves them to a statement of
  // their own.
  std::vector<std::string> statements = {kListStatement};
  if (afterIds) statements.push_back(c.handOver ? kCountStatement : kListStatement);
  EXPECT_EQ(m_connection->statements, statements);
  EXPECT_EQ(recordset.refs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JetMailStoreUidlListingTest,
    ::testing::Combine(
        ::testing::Values(
            UidlListingCase{
                "RowOrder",
                {{FakeValue::Int(7), FakeValue::Text(u"b")},
                 {FakeValue::Int(3), FakeValue::Text(u"uid-\u00E4")},
                 {FakeValue::Int(4), FakeValue::Text(std::u16string(u"cut\0here", 8))},
                 {FakeValue::Int(5), FakeValue::Text(u"")}},
                true,
                -1,
                S_OK,
                {{7, "b"}, {3, "uid-\xC3\xA4"}, {4, std::string("cut\0here", 8)}, {5, ""}},
                true},
            UidlListingCase{"NullUidlListedAsEmpty",
                            {{FakeValue::Int(7), FakeValue::Null()},
                             {FakeValue{VT_I2, 8, {}}, FakeValue::Text(u"u8")}},
                            true,
                            -1,
                            S_OK,
                            {{7, ""}, {8, "u8"}},
                            true},
            UidlListingCase{"IdNotAnInteger",
                            {{FakeValue::Text(u"8"), FakeValue::Text(u"u8")},
                             {FakeValue::Int(10), FakeValue::Text(u"u10")}},
                            true,
                            -1,
                            S_OK,
                            {},
                            false},
            UidlListingCase{"UidlNotAText",
                            {{FakeValue::Int(9), FakeValue::Int(9)},
                             {FakeValue::Int(10), FakeValue::Text(u"u10")}},
                            true,
                            -1,
                            S_OK,
                            {},
                            false},
            UidlListingCase{"EmptyTable", {}, true, -1, S_OK, {}, true},
            UidlListingCase{"StatementFails", {}, false, -1, S_OK, {}, false},
            UidlListingCase{"ReadErrorInWalk",
                            {{FakeValue::Int(7), FakeValue::Text(u"a")},
                             {FakeValue::Int(8), FakeValue::Text(u"b")}},
                            true,
                            0,
                            S_OK,
                            {},
                            false},
            UidlListingCase{"FieldsRefused",
                            {{FakeValue::Int(7), FakeValue::Text(u"a")}},
                            true,
                            -1,
                            E_FAIL,
                            {},
                            false}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<UidlListingCase, bool>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "AfterIds" : "Alone");
    });

// A full row of t_emails: f_cc and f_bcc NULL, f_read an Integer column.
std::vector<FakeValue> EmailRow(int32_t id) {
  return {FakeValue::Int(id),
          FakeValue::Text(u"uid-\u00E4"),
          FakeValue::Text(u"\u041C\u0438\u0440"),  // outside the ANSI code page
          FakeValue::Text(std::u16string(u"cut\0here", 8)),
          FakeValue::Text(u"to@example.org"),
          FakeValue::Null(),
          FakeValue::Null(),
          FakeValue::Int(1700000000),
          FakeValue::Int(2048),
          FakeValue::Text(u"Gr\u00FC\u00DFe \u041C\u0438\u0440"),
          FakeValue::Int(3),
          FakeValue{VT_I2, -1, {}},
          FakeValue::Int(2),
          FakeValue::Text(u""),
          FakeValue::Text(u"tag"),
          FakeValue::Int(1),
          FakeValue::Int(0)};
}

MailRecord LeftOver() {
  MailRecord record;
  record.f_uidl = "old-uidl";
  record.f_cc = "old-cc";
  record.f_bcc = "old-bcc";
  record.f_history = "old-history";
  record.f_size = 77;
  return record;
}

TEST_F(JetMailStoreTest, ReadMailConvertsTextAndKeepsMembersOfNullColumns) {
  FakeRecordset row(kEmailColumns, {EmailRow(-5)});
  AnswerWith(&row, 1);
  MailRecord record = LeftOver();
  ASSERT_TRUE(m_store->ReadMail(-5, record));

  EXPECT_EQ(m_connection->statements,
            std::vector<std::string>{"SELECT * FROM t_emails WHERE f_id=-5"});
  std::vector<std::u16string> names;
  names.reserve(kEmailColumns.size());
  for (const std::string& name : kEmailColumns) names.emplace_back(name.begin(), name.end());
  EXPECT_EQ(row.collectedNames, names);

  EXPECT_EQ(record.f_id, -5);
  EXPECT_EQ(record.f_uidl, "uid-\xC3\xA4");
  EXPECT_EQ(record.f_subject, "\xD0\x9C\xD0\xB8\xD1\x80");
  EXPECT_EQ(record.f_from, std::string("cut\0here", 8));  // whole, past the NUL
  EXPECT_EQ(record.f_to, "to@example.org");
  EXPECT_EQ(record.f_cc, "old-cc");
  EXPECT_EQ(record.f_bcc, "old-bcc");
  EXPECT_EQ(record.f_date, 1700000000);
  EXPECT_EQ(record.f_size, 2048);
  // No ANSI code page the tests run with holds Latin and Cyrillic letters
  // both: the source is kept as UTF-8, every character of it.
  EXPECT_EQ(record.f_mimetext,
            "Gr\xC3\xBC\xC3\x9F"
            "e \xD0\x9C\xD0\xB8\xD1\x80");
  EXPECT_EQ(record.f_folderid, 3);
  EXPECT_EQ(record.f_read, -1);
  EXPECT_EQ(record.f_attachmentcount, 2);
  EXPECT_EQ(record.f_history, "");
  EXPECT_EQ(record.f_tag, "tag");
  EXPECT_EQ(record.f_hasbody, 1);
  EXPECT_EQ(record.f_deleted, 0);
  EXPECT_EQ(row.refs, 0);
}

TEST_F(JetMailStoreTest, FailedReadLeavesTheRecordAsItWas) {
  // No such message; then a row that lacks a column of the table.
  AnswerWith(nullptr, 0);
  MailRecord record = LeftOver();
  EXPECT_FALSE(m_store->ReadMail(12, record));

  std::vector<std::string> columns = kEmailColumns;
  columns.pop_back();
  std::vector<FakeValue> values = EmailRow(12);
  values.pop_back();
  FakeRecordset partial(columns, {values});
  AnswerWith(&partial, 1);
  EXPECT_FALSE(m_store->ReadMail(12, record));

  const MailRecord untouched = LeftOver();
  EXPECT_EQ(record.f_id, untouched.f_id);
  EXPECT_EQ(record.f_uidl, untouched.f_uidl);
  EXPECT_EQ(record.f_size, untouched.f_size);
  EXPECT_EQ(record.f_history, untouched.f_history);
}

// Why a read failed: the column whose value the record cannot take exactly,
// or what kept the row from being read at all.
struct ReadProblemCase {
  const char* name;
  const char* column;  // the column given `value`; null for none
  FakeValue value;
  size_t rowsFound;       // rows the query for the id finds, each a copy of the row
  bool handOver;          // the query ran
  HRESULT failure;        // what a failing call reports
  HRESULT collectResult;  // what every fetch of a value reports
  bool dropLastColumn;    // the row lacks f_deleted
  OutcomeReason reason;
  const char* expectedColumn;
  const char* detail;  // a part of the detail
  friend void PrintTo(const ReadProblemCase& c, std::ostream* os) { *os << c.name; }
};

class JetMailStoreReadProblemTest : public JetMailStoreTest,
                                    public ::testing::WithParamInterface<ReadProblemCase> {};

TEST_P(JetMailStoreReadProblemTest, NamesTheColumnAndWhy) {
  const ReadProblemCase& c = GetParam();
  std::vector<std::string> columns = kEmailColumns;
  std::vector<FakeValue> row = EmailRow(12);
  for (size_t i = 0; c.column != nullptr && i < columns.size(); ++i) {
    if (columns[i] == c.column) row[i] = c.value;
  }
  if (c.dropLastColumn) {
    columns.pop_back();
    row.pop_back();
  }
  FakeRecordset found(columns, std::vector<std::vector<FakeValue>>(c.rowsFound, row));
  found.collectResult = c.collectResult;
  AnswerWith(c.handOver ? &found : nullptr, static_cast<int32_t>(c.rowsFound));
  m_connection->failureResult = c.failure;

  MailRecord record;
  EXPECT_FALSE(m_store->ReadMail(12, record));
  const OutcomeProblem problem = m_store->LastReadProblem();
  EXPECT_EQ(problem.reason, c.reason);
  EXPECT_EQ(problem.column, c.expectedColumn);
  EXPECT_NE(problem.detail.find(c.detail), std::string::npos) << problem.detail;
  EXPECT_EQ(problem.page, -1);
  // Not a problem of the store: the other rows can still be read.
  EXPECT_EQ(m_store->FirstProblem().reason, OutcomeReason::kNone);

  // The same through FetchMail and Finish: the fetch, or else Finish, tells it.
  found.MoveFirst();
  const std::unique_ptr<CFetchedMail> fetched = m_store->FetchMail(12);
  OutcomeProblem again = m_store->LastReadProblem();
  if (fetched) {
    EXPECT_EQ(again.reason, OutcomeReason::kNone);
    EXPECT_FALSE(fetched->Finish(record));
    again = fetched->FinishProblem();
  }
  EXPECT_EQ(again.reason, c.reason);
  EXPECT_EQ(again.column, c.expectedColumn);
  EXPECT_EQ(again.detail, problem.detail);

  // A read that succeeds forgets it.
  FakeRecordset readable(kEmailColumns, {EmailRow(12)});
  AnswerWith(&readable, 1);
  EXPECT_TRUE(m_store->ReadMail(12, record));
  EXPECT_EQ(m_store->LastReadProblem().reason, OutcomeReason::kNone);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JetMailStoreReadProblemTest,
    ::testing::Values(
        ReadProblemCase{"FractionInAnInteger", "f_date", FakeValue::Real(1.5), 1, true, E_FAIL,
                        S_OK, false, OutcomeReason::kRowUnreadable, "f_date",
                        "not a whole number within 32 bits"},
        ReadProblemCase{"NumberForText", "f_subject", FakeValue::Int(4), 1, true, E_FAIL, S_OK,
                        false, OutcomeReason::kRowUnreadable, "f_subject",
                        "a value of type VT_I4 where text is expected"},
        ReadProblemCase{"TextForAnInteger", "f_size", FakeValue::Text(u"2048"), 1, true, E_FAIL,
                        S_OK, false, OutcomeReason::kRowUnreadable, "f_size",
                        "a value of type VT_BSTR where a whole number is expected"},
        // The source is checked by Finish.
        ReadProblemCase{"NumberForTheSource", "f_mimetext", FakeValue::Int(5), 1, true, E_FAIL,
                        S_OK, false, OutcomeReason::kRowUnreadable, "f_mimetext",
                        "a value of type VT_I4 where text or binary data is expected"},
        ReadProblemCase{"NullId", "f_id", FakeValue::Null(), 1, true, E_FAIL, S_OK, false,
                        OutcomeReason::kRowUnreadable, "f_id", "the id is NULL"},
        ReadProblemCase{"IdUnreadable", nullptr, FakeValue::Null(), 1, true, E_FAIL, E_FAIL, false,
                        OutcomeReason::kRowUnreadable, "f_id",
                        "the id cannot be read (HRESULT 0x80004005)"},
        ReadProblemCase{"MissingColumn", nullptr, FakeValue::Null(), 1, true, E_FAIL, S_OK, true,
                        OutcomeReason::kRowUnreadable, "f_deleted",
                        "cannot be fetched (HRESULT 0x800A0CC1)"},
        ReadProblemCase{"RowOnADamagedPage", nullptr, FakeValue::Null(), 1, true, E_FAIL,
                        kDocfileCorrupt, false, OutcomeReason::kLegacyDamaged, "",
                        "damaged page (HRESULT 0x80030109)"},
        ReadProblemCase{"RowNotFound", nullptr, FakeValue::Null(), 0, true, E_FAIL, S_OK, false,
                        OutcomeReason::kRowUnreadable, "", "row not found"},
        ReadProblemCase{"IdInTwoRows", nullptr, FakeValue::Null(), 2, true, E_FAIL, S_OK, false,
                        OutcomeReason::kRowUnreadable, "", "more than one row"},
        ReadProblemCase{"QueryFails", nullptr, FakeValue::Null(), 0, false, E_FAIL, S_OK, false,
                        OutcomeReason::kRowUnreadable, "",
                        "the query for the row failed (HRESULT 0x80004005)"},
        ReadProblemCase{"QueryMeetsDamage", nullptr, FakeValue::Null(), 0, false, kDocfileCorrupt,
                        S_OK, false, OutcomeReason::kLegacyDamaged, "",
                        "damaged page (HRESULT 0x80030109)"}),
    [](const ::testing::TestParamInfo<ReadProblemCase>& info) { return info.param.name; });

// Reads in listing order come from one forward scan. A row there whose
// values cannot be read, not even its id (a damaged long value fails the
// whole row), costs that row alone: the scan serves the rows after it, and
// no query runs. Only a row whose id reads as another than the listed one
// puts the scan out of step, and the reads after it go by query.
struct ScanCase {
  const char* name;
  std::vector<int32_t> scanIds;       // the table's ids as the scan finds them
  int failFetchAtRow;                 // a scan row whose every fetch fails
  std::vector<bool> expectedFetched;  // for listed ids 1, 2, 3, 4
  std::vector<int32_t> expectedQueriedIds;
  friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
};

class JetMailStoreScanTest : public JetMailStoreTest,
                             public ::testing::WithParamInterface<ScanCase> {};

TEST_P(JetMailStoreScanTest, AnUnreadableRowCostsThatRowAlone) {
  const ScanCase& c = GetParam();
  const std::vector<int32_t> listed = {1, 2, 3, 4};
  std::vector<std::vector<FakeValue>> listing;
  std::vector<std::vector<FakeValue>> table;
  for (size_t row = 0; row < listed.size(); ++row) {
    listing.push_back({FakeValue::Int(listed[row]), FakeValue::Text(u"uidl")});
    table.push_back(EmailRow(c.scanIds[row]));
  }
  FakeRecordset listingRows({"f_id", "f_uidl"}, listing);
  FakeRecordset scan(kEmailColumns, table);
  scan.failCollectAtRow = c.failFetchAtRow;
  m_connection->scan = &scan;
  // A query for one id finds that id's row, readable.
  std::vector<std::unique_ptr<FakeRecordset>> queried;
  std::vector<int32_t> queriedIds;
  const FakeValue tableCount = FakeValue::Int(static_cast<int32_t>(listed.size()));
  AnswerWith(&listingRows, static_cast<int32_t>(listed.size()), &tableCount);
  const auto listingAnswer = m_connection->answer;
  m_connection->answer = [&](const std::string& statement) {
    const std::string query = "SELECT * FROM t_emails WHERE f_id=";
    if (statement.compare(0, query.size(), query) != 0) return listingAnswer(statement);
    const int32_t id = std::stoi(statement.substr(query.size()));
    queriedIds.push_back(id);
    queried.push_back(std::make_unique<FakeRecordset>(
        kEmailColumns, std::vector<std::vector<FakeValue>>{EmailRow(id)}));
    return FakeDbConnection::Answer{1, queried.back().get()};
  };

  std::vector<int32_t> ids;
  m_store->GetMailIds(ids);
  ASSERT_EQ(ids, listed);
  ASSERT_EQ(m_store->LastOutcome(), MailStoreOutcome::kDone);
  std::vector<bool> fetched;
  for (const int32_t id : ids) {
    const std::unique_ptr<CFetchedMail> mail = m_store->FetchMail(id);
    fetched.push_back(mail != nullptr);
    if (!mail) continue;
    MailRecord record;
    EXPECT_TRUE(mail->Finish(record));
    EXPECT_EQ(record.f_id, id);
  }
  EXPECT_EQ(fetched, c.expectedFetched);
  EXPECT_EQ(queriedIds, c.expectedQueriedIds);
  EXPECT_EQ(m_connection->opened, std::vector<std::string>{"SELECT * FROM t_emails"});
  // The scan is one forward pass; everything else (the listing, the count,
  // the queries) a static copy. All read only.
  ASSERT_GE(m_connection->cursors.size(), 3u);
  EXPECT_EQ(m_connection->cursors[0].first, kListStatement);
  for (const auto& opened : m_connection->cursors) {
    EXPECT_EQ(opened.second, opened.first == "SELECT * FROM t_emails"
                                 ? CDbConnection::ReadCursor::kForwardOnly
                                 : CDbConnection::ReadCursor::kStatic)
        << opened.first;
  }
  m_store->Close();
  EXPECT_EQ(scan.refs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JetMailStoreScanTest,
    ::testing::Values(
        ScanCase{"EveryRowReads", {1, 2, 3, 4}, -1, {true, true, true, true}, {}},
        ScanCase{"UnreadableFirstRow", {1, 2, 3, 4}, 0, {false, true, true, true}, {}},
        ScanCase{"UnreadableRowInTheMiddle", {1, 2, 3, 4}, 1, {true, false, true, true}, {}},
        ScanCase{"UnreadableLastRow", {1, 2, 3, 4}, 3, {true, true, true, false}, {}},
        ScanCase{"AnotherIdIsOutOfStep", {1, 9, 3, 4}, -1, {true, true, true, true}, {2, 3, 4}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

// A long listing read with gaps, as a run that passes over held messages
// reads it: rows far past the last one read, and the second row of an id
// listed twice, still come from the scan; a row behind the scan goes by
// query, and an id whose rows were all claimed fails without a query.
TEST_F(JetMailStoreTest, ReadsFarAheadInTheListingComeFromTheScan) {
  constexpr int32_t kRows = 200;
  std::vector<int32_t> listed;
  listed.reserve(kRows);
  for (int32_t n = 0; n < kRows; ++n) listed.push_back(n == 190 ? 1005 : 1000 + n);
  std::vector<std::vector<FakeValue>> listing;
  std::vector<std::vector<FakeValue>> table;
  listing.reserve(kRows);
  table.reserve(kRows);
  for (const int32_t id : listed) {
    listing.push_back({FakeValue::Int(id), FakeValue::Text(u"uidl")});
    table.push_back(EmailRow(id));
  }
  FakeRecordset listingRows({"f_id", "f_uidl"}, listing);
  FakeRecordset scan(kEmailColumns, table);
  m_connection->scan = &scan;
  std::vector<std::unique_ptr<FakeRecordset>> queried;
  std::vector<int32_t> queriedIds;
  const FakeValue tableCount = FakeValue::Int(kRows);
  AnswerWith(&listingRows, kRows, &tableCount);
  const auto listingAnswer = m_connection->answer;
  m_connection->answer = [&](const std::string& statement) {
    const std::string query = "SELECT * FROM t_emails WHERE f_id=";
    if (statement.compare(0, query.size(), query) != 0) return listingAnswer(statement);
    const int32_t id = std::stoi(statement.substr(query.size()));
    queriedIds.push_back(id);
    queried.push_back(std::make_unique<FakeRecordset>(
        kEmailColumns, std::vector<std::vector<FakeValue>>{EmailRow(id)}));
    return FakeDbConnection::Answer{1, queried.back().get()};
  };

  std::vector<int32_t> ids;
  m_store->GetMailIds(ids);
  ASSERT_EQ(ids, listed);
  std::vector<bool> fetched;
  for (const int32_t id : {1000, 1150, 1005, 1010, 1005}) {
    const std::unique_ptr<CFetchedMail> mail = m_store->FetchMail(id);
    fetched.push_back(mail != nullptr);
    if (!mail) continue;
    MailRecord record;
    ASSERT_TRUE(mail->Finish(record));
    EXPECT_EQ(record.f_id, id);
  }
  EXPECT_EQ(fetched, (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(queriedIds, std::vector<int32_t>{1010});
  EXPECT_EQ(m_connection->opened, std::vector<std::string>{"SELECT * FROM t_emails"});
  m_store->Close();
  EXPECT_EQ(scan.refs, 0);
}

}  // namespace
