// The provider's ADO objects over database files: the contracts the
// database layer relies on.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/jetprovider/Counters.h"
#include "platform/jetprovider/Errors.h"
#include "platform/jetprovider/ProviderExtensions.h"
#include "platform/jetprovider/ProviderFaults.h"
#include "platform/jetprovider/Query.h"
#include "platform/posix/com/ClassRegistry.h"
#include "platform/posix/kernel/KernelPosix.h"
#include "tests/common/TempFolder.h"
#include "tests/platform/jetprovider/ComTestSupport.h"
#include "tools/jetwriter/JetWriter.h"

namespace {

using provider_test::Bstr;
using provider_test::JetConnectionString;
using provider_test::QuotedValue;
using provider_test::Utf16;
using provider_test::Variant;

// Tests the provider through its COM interfaces: the class registry first, then connections,
// recordsets, fields and the listings of tables and columns. SharedFixture writes the same
// t_emails table into two files, one plain and one with a password. ComObjectsTest gives a test a
// new, closed connection with helpers to open it and run statements; RecordsetOpenTest adds a
// recordset that is opened directly, and RecordsetCursorTest runs that through a table of cursor
// cases. The ids 7, 3, 9, 11 recur as the expected result: the live rows in the order they were
// appended. Tests that look at run counts reset them first, because the counts are kept outside
// the objects.
const HRESULT kNoCurrentRecord = AdoErrorResult(adErrNoCurrentRecord);
const HRESULT kObjectClosed = AdoErrorResult(adErrObjectClosed);
const HRESULT kObjectOpen = AdoErrorResult(adErrObjectOpen);
const HRESULT kItemNotFound = AdoErrorResult(adErrItemNotFound);
const HRESULT kInvalidConnection = AdoErrorResult(adErrInvalidConnection);
const HRESULT kInvalidArgument = AdoErrorResult(adErrInvalidArgument);
const HRESULT kFeatureNotAvailable = AdoErrorResult(adErrFeatureNotAvailable);

// Far more than one 4096-byte page can hold, so the memo has to be put together from several pages
// when it is read.
constexpr size_t kLongMemoLength = 100000;
constexpr size_t kBlobLength = 3000;

// Repeats the alphabet until the length is reached. A lost or swapped piece shifts the letters and
// shows up in the comparison, unless the shift is a multiple of 26.
std::string LongMemo() {
  std::string text;
  for (size_t i = 0; text.size() < kLongMemoLength; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}
// Steps by 7 modulo 256, and as 7 and 256 share no factor, each run of 256 bytes holds every byte
// value once. The blob therefore has zero bytes and bytes above 0x7F in it, which text handling
// would spoil.
std::string Blob() {
  std::string bytes;
  for (size_t i = 0; i < kBlobLength; ++i) bytes += static_cast<char>(i * 7 % 256);
  return bytes;
}

// t_emails with five rows stored: ids 7, 3, 9, 13 (deleted) and 11 (moved
// behind a lookup row). Written once per test program.
struct Fixture {
  TempFolder folder;
  std::string plain;       // no password
  std::string protected_;  // password kPassword
  // True only when both files were completed. SetUp checks it for each test and prints the error
  // text when it is false.
  bool written = false;
  std::string error;
};

// Holds a semicolon and both kinds of quote, which have a meaning of their own in a connection
// string, so it only arrives whole if it is quoted correctly. It must stay ASCII, because
// SharedFixture turns it into bytes one unit at a time.
const std::u16string kPassword = u"p;w\"d'";

// Writes the t_emails table to a new file and returns false at the first step that fails, with the
// writer's message in error. The order of the appends is the row order that the tests expect, so a
// new row changes the id lists and the count of 4 throughout.
bool WriteTable(const std::string& path, const std::string& password, std::string* error) {
  using jetwriter::ColumnType;
  using jetwriter::Value;
  jetwriter::TableSpec table;
  table.name = "t_emails";
  // Covers each type that Collect and Field have to convert. The values in the rows below follow
  // this column order, and f_id has to stay first because Ids reads column 0 of SELECT * results.
  table.columns = {{"f_id", ColumnType::kInt32, 0},       {"f_uidl", ColumnType::kText, 255},
                   {"f_subject", ColumnType::kText, 80},  {"f_mimetext", ColumnType::kMemo, 0},
                   {"f_folderid", ColumnType::kInt16, 0}, {"f_read", ColumnType::kBoolean, 0},
                   {"f_score", ColumnType::kDouble, 0},   {"f_date", ColumnType::kDateTime, 0},
                   {"f_blob", ColumnType::kOle, 0}};
  jetwriter::WriterOptions options;
  options.password = password;
  auto writer = jetwriter::JetWriter::Create(path, table, options, error);
  if (!writer) return false;
  // Row 7 has a value in every column. Row 3 puts an empty text beside nulls, so the two can be
  // told apart. Row 9 has a character outside the basic plane, negative numbers, and a blob that
  // starts with a zero byte, which is why its length is given explicitly.
  const std::vector<std::vector<Value>> rows = {
      {Value::Int(7), Value::Text("uidl-7"),
       Value::Text("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), Value::Text(LongMemo()),
       Value::Int(1), Value::Bool(true), Value::Real(2.5), Value::Real(38718.75),
       Value::Bytes(Blob())},
      {Value::Int(3), Value::Text("uidl-3"), Value::Text(""), Value::Null(), Value::Null(),
       Value::Bool(false), Value::Null(), Value::Null(), Value::Null()},
      {Value::Int(9), Value::Text("uidl-9"), Value::Text("emoji \xF0\x9F\x98\x80"),
       Value::Text("short"), Value::Int(1), Value::Bool(false), Value::Real(-0.5),
       Value::Real(-1.25), Value::Bytes(std::string("\0\1\0", 3))},
  };
  for (const auto& row : rows) {
    if (!writer->AppendRow(row, error)) return false;
  }
  // Shares f_folderid 1 with rows 7 and 9, so a lookup by folder that fails to skip deleted rows
  // would list 13 as well.
  const std::vector<Value> deleted = {Value::Int(13), Value::Text("uidl-13"), Value::Null(),
                                      Value::Null(),  Value::Int(1),          Value::Bool(false),
                                      Value::Null(),  Value::Null(),          Value::Null()};
  if (!writer->AppendRow(deleted, error, jetwriter::RowPlacement::kDeleted)) return false;
  // The only row with f_folderid 2, so a lookup on that value succeeds only by reaching the moved
  // row.
  const std::vector<Value> moved = {Value::Int(11),       Value::Text("uidl-11"), Value::Null(),
                                    Value::Text("moved"), Value::Int(2),          Value::Bool(true),
                                    Value::Null(),        Value::Null(),          Value::Null()};
  if (!writer->AppendRow(moved, error, jetwriter::RowPlacement::kMoved)) return false;
  return writer->Finish(error);
}

// Writes both files on the first call and hands out the same object from then on. The lambda that
// initialises the static does the work, so it runs once even though each test calls this function.
// A failure is kept in the fixture rather than thrown, and SetUp reports it.
Fixture& SharedFixture() {
  static Fixture fixture;  // its folder goes when the program ends
  static const bool once = [] {
    fixture.plain = fixture.folder.File("plain.mdb");
    fixture.protected_ = fixture.folder.File("protected.mdb");
    std::string utf8Password;
    // Narrowing a unit to a char is correct only for ASCII; any other character in kPassword would
    // need a real conversion to UTF-8.
    for (char16_t unit : kPassword) utf8Password += static_cast<char>(unit);
    // If the plain file fails, the second write is skipped, so error still holds the message of
    // the first failure.
    fixture.written = WriteTable(fixture.plain, "", &fixture.error) &&
                      WriteTable(fixture.protected_, utf8Password, &fixture.error);
    return true;
  }();
  (void)once;
  return fixture;
}

class ComObjectsTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use connection_ without
  // checking it. The connection is created but not opened; each test does that itself.
  void SetUp() override {
    ASSERT_TRUE(SharedFixture().written) << SharedFixture().error;
    ASSERT_EQ(connection_.CreateInstance("ADODB.Connection", nullptr, 7), S_OK);
  }

  HRESULT Open(const std::string& path, const std::u16string& password = u"") {
    return OpenWith(JetConnectionString(path, password));
  }
  // Passes empty user and password arguments, so a password can reach the provider only through
  // the connection string.
  HRESULT OpenWith(const std::u16string& text) {
    Bstr connectionString(text);
    Bstr empty(u"");
    return connection_->Open(connectionString.get(), empty.get(), empty.get(), 0);
  }
  // Starts from -1, which is neither the closed nor the open state, so a get_State that succeeds
  // without writing anything is noticed.
  LONG State() {
    LONG state = -1;
    EXPECT_EQ(connection_->get_State(&state), S_OK);
    return state;
  }
  // Returns the result unchecked, for tests that expect a failure. Select is the variant for
  // statements that must succeed.
  HRESULT Execute(const std::u16string& statement, _RecordsetPtr& recordset) {
    Bstr text(statement);
    Variant affected;
    return connection_->Execute(text.get(), affected.ptr(), adCmdText, &recordset);
  }
  // Uses EXPECT because ASSERT cannot return from a function that has a result. After a failed
  // statement the test therefore goes on, with the failure and the statement already recorded.
  _RecordsetPtr Select(const std::u16string& statement) {
    _RecordsetPtr recordset;
    EXPECT_EQ(Execute(statement, recordset), S_OK)
        << std::string(statement.begin(), statement.end());
    return recordset;
  }

  // Holds the fixture's own reference; some tests set it to nullptr to see what outlives the
  // connection object.
  _ConnectionPtr connection_;
};

// Reads the value at `index` of the current row.
HRESULT Collect(const _RecordsetPtr& recordset, Variant* index, Variant* value) {
  return recordset->get_Collect(index->get(), value->ptr());
}
HRESULT CollectAt(const _RecordsetPtr& recordset, LONG position, Variant* value) {
  Variant index;
  Variant::SetLong(&index, position);
  return Collect(recordset, &index, value);
}
// Looks a column up by name, which the provider matches without regard to case.
HRESULT CollectNamed(const _RecordsetPtr& recordset, const std::u16string& name, Variant* value) {
  Variant index;
  Variant::SetText(&index, name);
  return Collect(recordset, &index, value);
}
// Compares with VARIANT_FALSE instead of testing for 1, because the true value of a VARIANT_BOOL
// is -1.
bool Bof(const _RecordsetPtr& recordset) {
  VARIANT_BOOL value = 0;
  EXPECT_EQ(recordset->get_BOF(&value), S_OK);
  return value != VARIANT_FALSE;
}
bool Eof(const _RecordsetPtr& recordset) {
  VARIANT_BOOL value = 0;
  EXPECT_EQ(recordset->get_EOF(&value), S_OK);
  return value != VARIANT_FALSE;
}
// Collects column 0 from the current row to the end and leaves the cursor at EOF, so the caller
// must move back before reading again. A value that cannot be read or is not a VT_I4 stops the
// loop; the list is then too short and the caller's comparison fails.
std::vector<LONG> Ids(const _RecordsetPtr& recordset) {
  std::vector<LONG> ids;
  for (; !Eof(recordset); recordset->MoveNext()) {
    Variant value;
    if (FAILED(CollectAt(recordset, 0, &value)) || value->vt != VT_I4) break;
    ids.push_back(value->lVal);
  }
  return ids;
}

// Whether this process has a descriptor open on `path`.
bool FileIsOpen(const std::string& path) {
  char real[4096];
  // The links under /proc/self/fd hold resolved paths, so the path is resolved too before
  // comparing. A path that does not exist gives false.
  if (realpath(path.c_str(), real) == nullptr) return false;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  bool open = false;
  while (dirent* entry = readdir(fds)) {  // NOLINT(concurrency-mt-unsafe): own stream
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink does not terminate the text it writes, so the string is built from the returned
    // length. For the entries "." and "..", which are not links, it returns -1 and they are passed
    // over.
    const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == real) open = true;
  }
  closedir(fds);
  return open;
}

TEST(ClassRegistry, KnowsTheTwoAdoClassesOnly) {
  struct Case {
    const char16_t* prog_id;
    HRESULT result;
    const CLSID* clsid;
  };
  // The match ignores case but is otherwise exact: a version suffix or a trailing space makes the
  // name unknown. A clsid of nullptr marks a case where only the result is checked.
  const Case cases[] = {
      {u"ADODB.Connection", S_OK, &CLSID_CADOConnection},
      {u"adodb.connection", S_OK, &CLSID_CADOConnection},
      {u"ADODB.Recordset", S_OK, &CLSID_CADORecordset},
      {u"ADODB.Command", CO_E_CLASSSTRING, nullptr},
      {u"ADODB.Connection.6.0", CO_E_CLASSSTRING, nullptr},
      {u"ADODB.Connection ", CO_E_CLASSSTRING, nullptr},
      {u"", CO_E_CLASSSTRING, nullptr},
  };
  for (const Case& c : cases) {
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgID(c.prog_id, &clsid), c.result);
    if (c.clsid != nullptr) {
      EXPECT_TRUE(clsid == *c.clsid);
    }
  }
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
}

// Each failing case differs from a working one in a single respect: the interface asked for, the
// context, an outer object, or a class id that is not registered.
TEST(ClassRegistry, CreatesInProcessWithoutAggregation) {
  struct Case {
    const CLSID* clsid;
    DWORD context;
    bool outer;
    const IID* iid;
    HRESULT result;
  };
  const Case cases[] = {
      {&CLSID_CADOConnection, 7, false, &IID__Connection, S_OK},
      {&CLSID_CADOConnection, CLSCTX_INPROC_SERVER, false, &IID_IUnknown, S_OK},
      {&CLSID_CADORecordset, 7, false, &IID__Recordset, S_OK},
      {&CLSID_CADORecordset, 7, false, &IID_IDispatch, S_OK},
      {&CLSID_CADOConnection, 7, false, &IID__Recordset, E_NOINTERFACE},
      {&CLSID_CADOConnection, CLSCTX_LOCAL_SERVER, false, &IID__Connection, REGDB_E_CLASSNOTREG},
      {&CLSID_CADOConnection, 7, true, &IID__Connection, CLASS_E_NOAGGREGATION},
      {&IID__Connection, 7, false, &IID__Connection, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    // Stays null unless the case asks for aggregation; it then needs a real object to pass as the
    // outer one.
    _ConnectionPtr outer;
    if (c.outer) {
      ASSERT_EQ(outer.CreateInstance("ADODB.Connection"), S_OK);
    }
    // Starts as a non-null value, so the check for nullptr after a failure proves that
    // CoCreateInstance cleared the pointer itself.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(*c.clsid, outer.GetInterfacePtr(), c.context, *c.iid, &object),
              c.result);
    if (SUCCEEDED(c.result)) {
      ASSERT_NE(object, nullptr);
      // The raw pointer owns one reference that no smart pointer will drop, so it is released by
      // hand.
      static_cast<IUnknown*>(object)->Release();
    } else {
      EXPECT_EQ(object, nullptr);
    }
  }
  EXPECT_EQ(CoCreateInstance(CLSID_CADOConnection, nullptr, 7, IID_IUnknown, nullptr), E_POINTER);
}

// A class registered beside the provider's: found by ProgID in any case, created through its
// factory with the caller's context; a registration under the same ProgID replaces it, a
// revoked class is gone, and the provider's classes stay throughout.
TEST(ClassRegistry, RegistrationsReplaceAndRevoke) {
  // Static, so that the lambda can store the context without capturing anything.
  static DWORD s_context = 0;
  const com::ClassFactory factory = [](DWORD context, REFIID, void** object) {
    s_context = context;
    *object = nullptr;
    // A result that the registry would not give for a missing class, so seeing it below proves
    // that the call went through this factory and that its result came back unchanged.
    return E_NOTIMPL;
  };
  const CLSID first = {0x5EC0A001, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  const CLSID second = {0x5EC0A002, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(com::RegisterComClass(nullptr, first, factory), E_INVALIDARG);
  EXPECT_EQ(com::RegisterComClass(u"", first, factory), E_INVALIDARG);
  EXPECT_EQ(com::RegisterComClass(u"Test.Thing", first, nullptr), E_INVALIDARG);

  ASSERT_EQ(com::RegisterComClass(u"Test.Thing", first, factory), S_OK);
  CLSID found = GUID_NULL;
  EXPECT_EQ(CLSIDFromProgID(u"test.THING", &found), S_OK);
  EXPECT_TRUE(found == first);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(first, nullptr, 7, IID_IUnknown, &object), E_NOTIMPL);
  EXPECT_EQ(s_context, 7u);

  // The same ProgID in other letters counts as the same registration. It now leads to second, and
  // first can no longer be created by its class id either.
  ASSERT_EQ(com::RegisterComClass(u"TEST.thing", second, factory), S_OK);
  EXPECT_EQ(CLSIDFromProgID(u"Test.Thing", &found), S_OK);
  EXPECT_TRUE(found == second);
  EXPECT_EQ(CoCreateInstance(first, nullptr, 7, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);

  // Also takes the test's class out of the registry, so later tests do not find it. Revoking it
  // once more is no error but gives S_FALSE.
  EXPECT_EQ(com::RevokeComClass(second), S_OK);
  EXPECT_EQ(com::RevokeComClass(second), S_FALSE);
  EXPECT_EQ(CLSIDFromProgID(u"Test.Thing", &found), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"ADODB.Connection", &found), S_OK);
  EXPECT_TRUE(found == CLSID_CADOConnection);
}

// COM's identity rule: asking any interface of an object for IUnknown gives the same pointer.
// Building one smart pointer from another of a different type does the QueryInterface, so the null
// checks also prove that the extension interfaces are there.
TEST(ClassRegistry, EveryInterfaceOfAnObjectGivesTheSameIdentity) {
  _ConnectionPtr connection;
  ASSERT_EQ(connection.CreateInstance("ADODB.Connection"), S_OK);
  IJetTableCatalogPtr catalog(connection);
  ASSERT_TRUE(catalog);
  IUnknownPtr fromConnection(connection);
  IUnknownPtr fromCatalog(catalog);
  EXPECT_EQ(fromConnection.GetInterfacePtr(), fromCatalog.GetInterfacePtr());

  _RecordsetPtr recordset;
  ASSERT_EQ(recordset.CreateInstance("ADODB.Recordset"), S_OK);
  IJetRecordsetColumnsPtr columns(recordset);
  ASSERT_TRUE(columns);
  EXPECT_EQ(IUnknownPtr(recordset).GetInterfacePtr(), IUnknownPtr(columns).GetInterfacePtr());
}

TEST_F(ComObjectsTest, OpenFailsWithTheCauseAndLeavesTheConnectionClosed) {
  const Fixture& fixture = SharedFixture();
  const std::string notJet = fixture.folder.File("not-jet.mdb");
  // The stream is a temporary that is closed at the end of this statement, so the whole content is
  // on disk before the provider opens the file.
  std::ofstream(notJet) << std::string(8192, 'x');
  const std::string plain16 = fixture.plain;
  struct Case {
    std::u16string connection_string;
    HRESULT result;
  };
  // The password is compared by case, so the upper-case form is refused. A missing file, an empty
  // Data Source and no Data Source at all give the same result. An absent provider counts as an
  // unknown one. The last two strings are malformed, one by a quote left open and one by a part
  // without an equals sign, and fail with E_FAIL.
  const std::vector<Case> cases = {
      {JetConnectionString(fixture.folder.File("missing.mdb"), u""),
       jetprovider::kResultFileNotFound},
      {JetConnectionString(notJet, u""), jetprovider::kResultNotJetFile},
      {JetConnectionString(fixture.protected_, u""), DB_SEC_E_AUTH_FAILED},
      {JetConnectionString(fixture.protected_, u"P;W\"D'"), DB_SEC_E_AUTH_FAILED},
      // A password cannot name another file: the protected one is refused.
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + QuotedValue(Utf16(fixture.protected_)) +
           u";Jet OLEDB:Database Password=\"x;Data Source=" + Utf16(plain16) + u"\";",
       DB_SEC_E_AUTH_FAILED},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=", jetprovider::kResultFileNotFound},
      {u"Provider=Microsoft.Jet.OLEDB.4.0", jetprovider::kResultFileNotFound},
      {u"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + Utf16(plain16),
       AdoErrorResult(adErrProviderNotFound)},
      {u"Data Source=" + Utf16(plain16), AdoErrorResult(adErrProviderNotFound)},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + Utf16(plain16), E_FAIL},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;" + Utf16(plain16), E_FAIL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenWith(c.connection_string), c.result)
        << std::string(c.connection_string.begin(), c.connection_string.end());
    // Checked after each case because the same connection object is used for the next; a failed
    // open must leave nothing behind.
    EXPECT_EQ(State(), adStateClosed);
  }
}

// A Data Source names its file by the UTF-8 form of its text, as the wide
// file services do; text without one names no file.
TEST_F(ComObjectsTest, DataSourceNamesItsFileInUtf8) {
  const Fixture& fixture = SharedFixture();
  // The letter d is written as \x64 because a plain d after \xB3 would be read as one more hex
  // digit of that escape.
  const std::string folder =
      fixture.folder.File("\xC5\x81\xC3\xB3\x64\xC5\xBA \xE7\x94\xA8\xE6\x88\xB7");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string copy = folder + "/mail.003";
  {
    // Both streams close at the end of this block, so the copy is complete before it is opened.
    std::ifstream in(fixture.plain, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  ASSERT_EQ(OpenWith(JetConnectionString(copy, u"")), S_OK);
  EXPECT_EQ(Ids(Select(u"SELECT f_id FROM t_emails")), (std::vector<LONG>{7, 3, 9, 11}));
  EXPECT_EQ(connection_->Close(), S_OK);

  // Adds a high surrogate with no partner, which has no UTF-8 form. The open must fail as for a
  // missing file instead of putting some other character in its place.
  std::u16string unpaired = Utf16(folder);
  unpaired += u"\xD800/mail.003";
  EXPECT_EQ(OpenWith(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + QuotedValue(unpaired)),
            jetprovider::kResultFileNotFound);
  EXPECT_EQ(State(), adStateClosed);
}

TEST_F(ComObjectsTest, OpensWithTheRightPasswordAndAnUnprotectedFileWithAny) {
  const Fixture& fixture = SharedFixture();
  // Key names in other letters and spaces around the separators must still be understood, while
  // the quoted path and password have to arrive unchanged.
  const std::u16string unusual = u" provider = microsoft.jet.oledb.4.0 ; DATA SOURCE = " +
                                 QuotedValue(Utf16(fixture.protected_)) +
                                 u" ; jet oledb:database password = " + QuotedValue(kPassword);
  struct Case {
    std::u16string connection_string;
  };
  const std::vector<Case> cases = {
      {JetConnectionString(fixture.protected_, kPassword)},
      {unusual},
      {JetConnectionString(fixture.plain, u"")},
      {JetConnectionString(fixture.plain, u"anything")},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Utf16(fixture.plain)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenWith(c.connection_string), S_OK)
        << std::string(c.connection_string.begin(), c.connection_string.end());
    EXPECT_EQ(State(), adStateOpen);
    EXPECT_EQ(Ids(Select(u"SELECT f_id FROM t_emails")), (std::vector<LONG>{7, 3, 9, 11}));
    // The next case opens the same object, which would fail with kObjectOpen if it were still
    // open.
    EXPECT_EQ(connection_->Close(), S_OK);
  }
}

// Walks one connection through closed, open, closed and open again. Close and Execute fail on a
// closed connection, while Cancel succeeds in both states because it has nothing to stop.
TEST_F(ComObjectsTest, StatesFollowOpenAndClose) {
  EXPECT_EQ(State(), adStateClosed);
  EXPECT_EQ(connection_->Close(), kObjectClosed);
  _RecordsetPtr recordset;
  EXPECT_EQ(Execute(u"SELECT f_id FROM t_emails", recordset), kObjectClosed);
  EXPECT_EQ(connection_->Cancel(), S_OK);

  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  EXPECT_EQ(State(), adStateOpen);
  // A second Open is refused, and the state check after it shows that the first one stays in
  // force.
  EXPECT_EQ(Open(SharedFixture().plain), kObjectOpen);
  EXPECT_EQ(State(), adStateOpen);
  EXPECT_EQ(connection_->Cancel(), S_OK);
  EXPECT_EQ(connection_->Close(), S_OK);
  EXPECT_EQ(State(), adStateClosed);
  EXPECT_EQ(connection_->Close(), kObjectClosed);

  // The same object opens again, also on another file.
  ASSERT_EQ(Open(SharedFixture().protected_, kPassword), S_OK);
  EXPECT_EQ(State(), adStateOpen);
}

// Jet opens its file without delete sharing: while anything of ours reads
// it, DeleteFileA fails as Windows' does.
TEST_F(ComObjectsTest, WithoutPoolingCloseReleasesTheFileOnceNoRecordsetReadsIt) {
  // Works on its own copy because the test deletes the file, and because connections pooled by
  // other tests may still hold the shared one open.
  const std::string copy = SharedFixture().folder.File("released.mdb");
  std::filesystem::copy_file(SharedFixture().plain, copy);
  // Turns pooling off for this connection. Otherwise its database would stay open after the last
  // release and the final delete would fail.
  ASSERT_EQ(OpenWith(JetConnectionString(copy, u"") + u"OLE DB Services=-2;"), S_OK);
  _RecordsetPtr recordset = Select(u"SELECT f_id FROM t_emails");
  EXPECT_TRUE(FileIsOpen(copy));
  ASSERT_EQ(connection_->Close(), S_OK);
  // The recordset still reads what it holds, and keeps the file.
  EXPECT_EQ(Ids(recordset), (std::vector<LONG>{7, 3, 9, 11}));
  EXPECT_TRUE(FileIsOpen(copy));
  // Clears the last error, so the code read below can only come from this DeleteFileA call.
  SetLastError(0);
  EXPECT_FALSE(DeleteFileA(copy.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // Drops the last object that reads the file, which closes it; the delete that was refused above
  // now succeeds.
  recordset = nullptr;
  EXPECT_FALSE(FileIsOpen(copy));
  EXPECT_TRUE(DeleteFileA(copy.c_str()));
}

// OLE DB session pooling (on unless the connection string turns it off)
// keeps a closed connection's database, and so its file, open for a while.
TEST_F(ComObjectsTest, WithPoolingAClosedConnectionKeepsItsFile) {
  // A separate copy, as its file stays open in the pool after this test is over.
  const std::string copy = SharedFixture().folder.File("pooled.mdb");
  std::filesystem::copy_file(SharedFixture().plain, copy);
  ASSERT_EQ(Open(copy), S_OK);
  ASSERT_EQ(connection_->Close(), S_OK);
  // Releases the connection object as well, to show that the pool and not the object holds the
  // file.
  connection_ = nullptr;
  EXPECT_TRUE(FileIsOpen(copy));
  SetLastError(0);
  EXPECT_FALSE(DeleteFileA(copy.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST_F(ComObjectsTest, ARecordsetOutlivesItsConnectionObject) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  // Execute has already put the cursor on the matching row, so the value can be read without a
  // move once the connection is gone.
  _RecordsetPtr recordset = Select(u"SELECT * FROM t_emails WHERE f_id = 9");
  connection_ = nullptr;  // the last reference: the object is gone
  Variant value;
  ASSERT_EQ(CollectNamed(recordset, u"f_uidl", &value), S_OK);
  EXPECT_EQ(std::u16string(value->bstrVal), u"uidl-9");
}

TEST_F(ComObjectsTest, ExecuteGivesAnOpenRecordsetOnItsFirstRow) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  Bstr text(u"SELECT f_id FROM t_emails");
  Variant affected;
  _RecordsetPtr recordset;
  ASSERT_EQ(connection_->Execute(text.get(), affected.ptr(), adCmdText, &recordset), S_OK);
  EXPECT_EQ(affected->vt, VT_I4);
  // A SELECT changes no rows, and RecordsAffected reports that as -1, not 0.
  EXPECT_EQ(affected->lVal, -1);
  LONG state = -1;
  EXPECT_EQ(recordset->get_State(&state), S_OK);
  EXPECT_EQ(state, adStateOpen);
  EXPECT_FALSE(Bof(recordset));
  EXPECT_FALSE(Eof(recordset));
  Variant value;
  ASSERT_EQ(CollectAt(recordset, 0, &value), S_OK);
  EXPECT_EQ(value->lVal, 7);

  // Without RecordsAffected.
  _RecordsetPtr again;
  ASSERT_EQ(connection_->Execute(text.get(), nullptr, adCmdText, &again), S_OK);
  EXPECT_EQ(Ids(again), (std::vector<LONG>{7, 3, 9, 11}));
}

// On the server, Execute's cursor is forward-only: no count, no step back,
// and going back to the first row runs the statement again.
TEST_F(ComObjectsTest, AServerCursorOfExecuteRunsItsStatementAgainToStartOver) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  // Other tests run the same statement text, so the counts must start from zero for the numbers
  // below to hold.
  jetprovider::ResetRunCounts();
  _RecordsetPtr recordset = Select(u"SELECT f_id FROM t_emails");
  // Starts as a value other than the expected one, so a getter that writes nothing is caught;
  // count and lock below do the same.
  CursorTypeEnum type = adOpenStatic;
  EXPECT_EQ(recordset->get_CursorType(&type), S_OK);
  EXPECT_EQ(type, adOpenForwardOnly);
  ADO_LONGPTR count = 0;
  EXPECT_EQ(recordset->get_RecordCount(&count), S_OK);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(Ids(recordset), (std::vector<LONG>{7, 3, 9, 11}));
  LockTypeEnum lock = adLockOptimistic;
  EXPECT_EQ(recordset->get_LockType(&lock), S_OK);
  EXPECT_EQ(lock, adLockReadOnly);
  const HRESULT kNotAvailable = AdoErrorResult(adErrFeatureNotAvailable);
  EXPECT_EQ(recordset->MovePrevious(), kNotAvailable);
  EXPECT_EQ(recordset->MoveLast(), kNotAvailable);
  // Still one run: neither reading to the end nor the two refused moves started the statement
  // again.
  EXPECT_EQ(jetprovider::StatementRuns(u"SELECT f_id FROM t_emails"), 1u);
  EXPECT_EQ(recordset->MoveFirst(), S_OK);
  EXPECT_EQ(jetprovider::StatementRuns(u"SELECT f_id FROM t_emails"), 2u);
  // The table was scanned once per run, so the restart reads the file afresh and not rows kept in
  // memory.
  EXPECT_EQ(jetprovider::TableScans(), 2u);
  EXPECT_EQ(Ids(recordset), (std::vector<LONG>{7, 3, 9, 11}));
}

// A client cursor (and a scrollable one that Recordset.Open asks for) moves
// both ways and counts its rows without running the statement again.
TEST_F(ComObjectsTest, ScrollableCursorsMoveFreelyAndCountTheirRows) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  ASSERT_EQ(connection_->put_CursorLocation(adUseClient), S_OK);
  // Refused without changing the location set before it, as the static cursor of fromExecute shows
  // further down.
  EXPECT_EQ(connection_->put_CursorLocation(adUseNone), kInvalidArgument);
  _RecordsetPtr fromExecute = Select(u"SELECT f_id FROM t_emails");
  _RecordsetPtr opened;
  ASSERT_EQ(opened.CreateInstance("ADODB.Recordset", nullptr, 7), S_OK);
  Variant source;
  Variant::SetText(&source, u"SELECT f_id FROM t_emails");
  Variant active;
  // The variant is given a reference of its own, which it releases when it is destroyed. Without
  // the AddRef that release would take away the one held by connection_.
  active.ptr()->vt = VT_DISPATCH;
  active.ptr()->pdispVal = connection_.GetInterfacePtr();
  connection_->AddRef();
  // No client location was set on this recordset, so it opens on the server. A dynamic cursor with
  // an optimistic lock becomes a keyset there.
  ASSERT_EQ(opened->Open(source.get(), active.get(), adOpenDynamic, adLockOptimistic, adCmdText),
            S_OK);
  // The location is fixed while a recordset is open and has to be chosen before Open.
  EXPECT_EQ(opened->put_CursorLocation(adUseClient), kObjectOpen);
  struct Case {
    _RecordsetPtr* recordset;
    CursorTypeEnum type;
  };
  // Uses std::addressof because the smart pointer overloads operator&, which would release the
  // recordset and give the address of the raw pointer inside.
  const Case cases[] = {{std::addressof(fromExecute), adOpenStatic},
                        {std::addressof(opened), adOpenKeyset}};
  for (const Case& c : cases) {
    _RecordsetPtr& recordset = *c.recordset;
    // Both statements have already run by now, so the count of 0 at the end covers the moves
    // alone.
    jetprovider::ResetRunCounts();
    CursorTypeEnum type = adOpenForwardOnly;
    EXPECT_EQ(recordset->get_CursorType(&type), S_OK);
    EXPECT_EQ(type, c.type);
    ADO_LONGPTR count = -1;
    EXPECT_EQ(recordset->get_RecordCount(&count), S_OK);
    EXPECT_EQ(count, 4);
    // From the first row, one step back succeeds and lands before it. Only a further step fails,
    // and the end of the rows behaves the same way below.
    EXPECT_EQ(recordset->MovePrevious(), S_OK);
    EXPECT_TRUE(Bof(recordset));
    EXPECT_EQ(recordset->MovePrevious(), kNoCurrentRecord);
    Variant value;
    EXPECT_EQ(CollectAt(recordset, 0, &value), kNoCurrentRecord);
    // A failed Collect must leave the result empty, with no value from an earlier row in it.
    EXPECT_EQ(value->vt, VT_EMPTY);
    EXPECT_EQ(recordset->MoveLast(), S_OK);
    ASSERT_EQ(CollectAt(recordset, 0, &value), S_OK);
    // Id 11 is the moved row, so the last position is the one where it was appended.
    EXPECT_EQ(value->lVal, 11);
    EXPECT_EQ(recordset->MoveNext(), S_OK);
    EXPECT_TRUE(Eof(recordset));
    EXPECT_EQ(recordset->MoveNext(), kNoCurrentRecord);
    EXPECT_EQ(recordset->MoveFirst(), S_OK);
    EXPECT_EQ(Ids(recordset), (std::vector<LONG>{7, 3, 9, 11}));
    EXPECT_EQ(jetprovider::MostRunsOfOneStatement(), 0u);
  }
}

// A Field reads its column in whatever row the cursor stands on, and fails
// where Collect fails.
TEST_F(ComObjectsTest, FieldsReadTheCurrentRowAsCollectDoes) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  ASSERT_EQ(connection_->put_CursorLocation(adUseClient), S_OK);
  _RecordsetPtr recordset = Select(u"SELECT f_uidl, f_id FROM t_emails");
  Fields* fields = nullptr;
  ASSERT_EQ(recordset->get_Fields(&fields), S_OK);
  LONG count = 0;
  EXPECT_EQ(fields->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  Variant byName;
  Variant::SetText(&byName, u"F_ID");
  Field* id = nullptr;
  ASSERT_EQ(fields->get_Item(byName.get(), &id), S_OK);
  Variant missing;
  // The column exists in the table but was not selected, so the Fields collection does not know
  // it.
  Variant::SetText(&missing, u"f_subject");
  // A made-up address that is compared but not followed. It must come back unchanged, as get_Item
  // does not touch the output when it fails.
  Field* none = reinterpret_cast<Field*>(0x1);
  EXPECT_EQ(fields->get_Item(missing.get(), &none), kItemNotFound);
  EXPECT_EQ(none, reinterpret_cast<Field*>(0x1));
  // Released before the field is used, so the field has to work without its collection.
  fields->Release();

  std::vector<LONG> seen;
  for (; !Eof(recordset); recordset->MoveNext()) {
    Variant value;
    // The same Field object is asked on each row, so it must look up the cursor's position at each
    // call and not keep the value it was created with.
    ASSERT_EQ(id->get_Value(value.ptr()), S_OK);
    seen.push_back(value->lVal);
  }
  EXPECT_EQ(seen, (std::vector<LONG>{7, 3, 9, 11}));
  Variant atEnd;
  EXPECT_EQ(id->get_Value(atEnd.ptr()), kNoCurrentRecord);
  recordset = nullptr;  // the field keeps the recordset
  EXPECT_EQ(id->get_Value(atEnd.ptr()), kNoCurrentRecord);
  id->Release();
}

TEST_F(ComObjectsTest, AnEmptyResultIsAtBothEnds) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  ASSERT_EQ(connection_->put_CursorLocation(adUseClient), S_OK);
  _RecordsetPtr recordset = Select(u"SELECT * FROM t_emails WHERE f_id = 13");  // deleted
  EXPECT_TRUE(Bof(recordset));
  EXPECT_TRUE(Eof(recordset));
  ADO_LONGPTR count = -1;
  EXPECT_EQ(recordset->get_RecordCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  // With no rows even MoveFirst fails, whereas on a result with rows it succeeds from any
  // position.
  EXPECT_EQ(recordset->MoveFirst(), kNoCurrentRecord);
  EXPECT_EQ(recordset->MoveNext(), kNoCurrentRecord);
  Variant value;
  EXPECT_EQ(CollectNamed(recordset, u"f_id", &value), kNoCurrentRecord);
}

TEST_F(ComObjectsTest, ExecuteFailuresHandBackNothing) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  struct Case {
    const char16_t* statement;
    HRESULT result;
  };
  // A wrong literal type gives two different errors: a number against a text column cannot be
  // converted, a text against a number column is an error in the command. COUNT takes only the
  // star. A second statement after a semicolon makes the whole text fail, though the semicolon
  // alone is accepted in the COUNT test further down.
  const Case cases[] = {
      {u"UPDATE t_emails SET f_read = 1 WHERE f_id = 7", jetprovider::kResultReadOnly},
      {u"DELETE FROM t_emails", jetprovider::kResultReadOnly},
      {u"SELECT * FROM t_nothing", DB_E_NOTABLE},
      {u"SELECT f_nothing FROM t_emails", DB_E_BADCOLUMNID},
      {u"SELECT COUNT(*) FROM t_nothing", DB_E_NOTABLE},
      {u"SELECT COUNT(f_id) FROM t_emails", DB_E_ERRORSINCOMMAND},
      {u"SELECT * FROM t_emails WHERE f_uidl = 7", DB_E_CANTCONVERTVALUE},
      {u"SELECT * FROM t_emails WHERE f_id = '7'", DB_E_ERRORSINCOMMAND},
      {u"SELECT * FROM t_emails; DELETE FROM t_emails", DB_E_ERRORSINCOMMAND},
      {u"", DB_E_NOCOMMAND},
  };
  _Recordset* const untouched = reinterpret_cast<_Recordset*>(0x1);
  for (const Case& c : cases) {
    Bstr text(c.statement);
    // A raw pointer on purpose: a smart pointer would try to release the made-up address.
    _Recordset* recordset = untouched;
    EXPECT_EQ(connection_->Execute(text.get(), nullptr, adCmdText, &recordset), c.result);
    EXPECT_EQ(recordset, untouched);
  }
  // Both the statement and the output pointer are null here, and E_POINTER shows that the output
  // pointer is checked first. With a valid one, a null statement counts as an empty one.
  EXPECT_EQ(connection_->Execute(nullptr, nullptr, adCmdText, nullptr), E_POINTER);
  _Recordset* recordset = untouched;
  EXPECT_EQ(connection_->Execute(nullptr, nullptr, adCmdText, &recordset), DB_E_NOCOMMAND);
}

TEST_F(ComObjectsTest, CollectGivesEachTypeAsAdoDoes) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  _RecordsetPtr recordset = Select(u"SELECT * FROM t_emails WHERE f_id = 7");
  struct Case {
    const char16_t* column;
    VARTYPE type;
  };
  // Text and memo columns both arrive as VT_BSTR, and the blob as a SAFEARRAY of bytes. The number
  // columns keep their width, so the 16-bit column gives VT_I2 and not VT_I4.
  const Case cases[] = {
      {u"f_id", VT_I4},         {u"F_UIDL", VT_BSTR},   {u"f_subject", VT_BSTR},
      {u"f_mimetext", VT_BSTR}, {u"f_folderid", VT_I2}, {u"f_read", VT_BOOL},
      {u"f_score", VT_R8},      {u"f_date", VT_DATE},   {u"f_blob", VT_ARRAY | VT_UI1}};
  for (const Case& c : cases) {
    Variant value;
    ASSERT_EQ(CollectNamed(recordset, c.column, &value), S_OK);
    EXPECT_EQ(value->vt, c.type) << std::string(
        c.column, c.column + std::char_traits<char16_t>::length(c.column));
  }
  Variant memo;
  ASSERT_EQ(CollectNamed(recordset, u"f_mimetext", &memo), S_OK);
  // Takes the length from the BSTR itself, so the whole memo is compared even if a zero unit had
  // slipped into it.
  EXPECT_EQ(std::u16string(memo->bstrVal, SysStringLen(memo->bstrVal)), Utf16(LongMemo()));
  Variant subject;
  ASSERT_EQ(CollectNamed(recordset, u"f_subject", &subject), S_OK);
  EXPECT_EQ(std::u16string(subject->bstrVal), u"\u041F\u0440\u0438\u0432\u0435\u0442");
  Variant blob;
  ASSERT_EQ(CollectNamed(recordset, u"f_blob", &blob), S_OK);
  // Fatal, because the next line reads kBlobLength bytes from the array and must not run past a
  // shorter one.
  ASSERT_EQ(blob->parray->rgsabound[0].cElements, kBlobLength);
  EXPECT_EQ(std::string(static_cast<const char*>(blob->parray->pvData), kBlobLength), Blob());
  Variant when;
  ASSERT_EQ(CollectNamed(recordset, u"f_date", &when), S_OK);
  // 38718.75 has an exact binary form, so plain equality is right; the same goes for the other
  // reals in the fixture.
  EXPECT_EQ(when->date, 38718.75);
  Variant flag;
  ASSERT_EQ(CollectNamed(recordset, u"f_read", &flag), S_OK);
  // The stored flag must become exactly VARIANT_TRUE, which is -1; a plain 1 would fail here.
  EXPECT_EQ(flag->boolVal, VARIANT_TRUE);
}

TEST_F(ComObjectsTest, NullsAndEmptyTextsStayApart) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  _RecordsetPtr recordset =
      Select(u"SELECT f_subject, f_mimetext, f_folderid, f_blob FROM t_emails WHERE f_id = 3");
  Variant empty;
  ASSERT_EQ(CollectAt(recordset, 0, &empty), S_OK);
  ASSERT_EQ(empty->vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(empty->bstrVal), 0u);
  // Positions 1 to 3 are a memo, a 16-bit number and a blob, all stored as null. They must give
  // VT_NULL, and not VT_EMPTY, which is what a failed Collect leaves.
  for (LONG position = 1; position < 4; ++position) {
    Variant value;
    ASSERT_EQ(CollectAt(recordset, position, &value), S_OK);
    EXPECT_EQ(value->vt, VT_NULL) << position;
  }
}

TEST_F(ComObjectsTest, CollectIndexesByNameOrPosition) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  _RecordsetPtr recordset = Select(u"SELECT f_uidl, f_id FROM t_emails WHERE f_id = 9");
  Variant shortIndex;
  // A 16-bit position works like a 32-bit one. Positions count from 0, so 1 is f_id.
  shortIndex.get().vt = VT_I2;
  shortIndex.get().iVal = 1;
  Variant value;
  ASSERT_EQ(Collect(recordset, &shortIndex, &value), S_OK);
  EXPECT_EQ(value->lVal, 9);

  struct Case {
    VARTYPE type;
    LONG position;
    const char16_t* name;
    HRESULT result;
  };
  // A position or name outside the query gives kItemNotFound, while an index of an unsuitable type
  // gives kInvalidArgument, even when its value is 0. Position 2 is the first one past the two
  // columns selected.
  const Case cases[] = {
      {VT_I4, 0, nullptr, S_OK},
      {VT_BSTR, 0, u"F_Id", S_OK},
      {VT_I4, 2, nullptr, kItemNotFound},
      {VT_I4, -1, nullptr, kItemNotFound},
      {VT_BSTR, 0, u"f_mimetext", kItemNotFound},  // in the table, not in the query
      {VT_BSTR, 0, u"", kItemNotFound},
      {VT_R8, 0, nullptr, kInvalidArgument},
      {VT_EMPTY, 0, nullptr, kInvalidArgument},
  };
  for (const Case& c : cases) {
    Variant index;
    if (c.type == VT_BSTR) {
      Variant::SetText(&index, c.name);
    } else if (c.type == VT_I4) {
      Variant::SetLong(&index, c.position);
    } else {
      index.get().vt = c.type;
      // Zeroes the payload, so the refusal can only be due to the type, as position 0 would exist.
      index.get().dblVal = 0;
    }
    Variant got;
    EXPECT_EQ(Collect(recordset, &index, &got), c.result);
    if (FAILED(c.result)) {
      EXPECT_EQ(got->vt, VT_EMPTY);
    }
  }
  // The empty VARIANT would be refused as an index too, so E_POINTER shows that the output pointer
  // is checked before the index.
  EXPECT_EQ(recordset->get_Collect(VARIANT(), nullptr), E_POINTER);
}

TEST_F(ComObjectsTest, LookupsFindMovedRowsAndEveryMatch) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  EXPECT_EQ(Ids(Select(u"SELECT * FROM t_emails WHERE f_id = 11")), (std::vector<LONG>{11}));
  // The deleted row 13 has folder 1 as well and must not appear.
  EXPECT_EQ(Ids(Select(u"SELECT f_id FROM t_emails WHERE f_folderid = 1")),
            (std::vector<LONG>{7, 9}));
  // Keywords, table and column names match in any case, and the equals sign needs no spaces around
  // it.
  EXPECT_EQ(Ids(Select(u"select F_ID from T_EMAILS where F_FOLDERID=2")), (std::vector<LONG>{11}));
  for (LONG id : {7, 3, 9, 11}) {
    _RecordsetPtr recordset =
        Select(u"SELECT * FROM t_emails WHERE f_id = " + Utf16(std::to_string(id)));
    Variant uidl;
    ASSERT_EQ(CollectNamed(recordset, u"f_uidl", &uidl), S_OK);
    EXPECT_EQ(std::u16string(uidl->bstrVal), Utf16("uidl-" + std::to_string(id)));
  }
}

TEST_F(ComObjectsTest, TheCatalogAndTheColumnsAreListed) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  // The constructor asks the connection for its catalog interface; the pointer is null if there is
  // none, hence the check that follows.
  IJetTableCatalogPtr catalog(connection_);
  ASSERT_TRUE(catalog);
  LONG count = 0;
  ASSERT_EQ(catalog->GetTableCount(&count), S_OK);
  ASSERT_EQ(count, 1);
  Bstr name;
  ASSERT_EQ(catalog->GetTableName(0, name.out()), S_OK);
  EXPECT_EQ(name.text(), u"t_emails");
  EXPECT_EQ(catalog->GetTableName(1, name.out()), kItemNotFound);

  // The recordset from Select is a temporary, so from here on only the columns interface keeps it
  // alive.
  IJetRecordsetColumnsPtr columns(Select(u"SELECT f_subject, F_ID FROM t_emails"));
  ASSERT_TRUE(columns);
  ASSERT_EQ(columns->GetColumnCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(columns->GetColumnName(1, name.out()), S_OK);
  EXPECT_EQ(name.text(), u"f_id");  // the table's spelling
  EXPECT_EQ(columns->GetColumnName(2, name.out()), kItemNotFound);

  ASSERT_EQ(connection_->Close(), S_OK);
  // The catalog is another interface of the connection object, so it closes with the connection
  // although the pointer stays valid.
  EXPECT_EQ(catalog->GetTableCount(&count), kObjectClosed);
}

TEST_F(ComObjectsTest, FieldsNameAndTypeTheirColumns) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  _RecordsetPtr recordset = Select(u"SELECT * FROM t_emails");
  Fields* fields = nullptr;
  ASSERT_EQ(recordset->get_Fields(&fields), S_OK);
  struct Case {
    const char16_t* index;  // as asked for
    const char16_t* name;   // as the table spells it
    DataTypeEnum type;
  };
  // The field type is finer than the Collect type: f_uidl and f_mimetext both read as VT_BSTR but
  // are adVarWChar and adLongVarWChar here. The name comes back in the table's spelling whatever
  // the spelling asked for.
  const Case cases[] = {{u"F_ID", u"f_id", adInteger},
                        {u"f_uidl", u"f_uidl", adVarWChar},
                        {u"f_mimetext", u"f_mimetext", adLongVarWChar},
                        {u"f_folderid", u"f_folderid", adSmallInt},
                        {u"f_read", u"f_read", adBoolean},
                        {u"f_score", u"f_score", adDouble},
                        {u"f_date", u"f_date", adDate},
                        {u"f_blob", u"f_blob", adLongVarBinary}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    Variant index;
    Variant::SetText(&index, c.index);
    Field* field = nullptr;
    ASSERT_EQ(fields->get_Item(index.get(), &field), S_OK);
    Bstr name;
    EXPECT_EQ(field->get_Name(name.out()), S_OK);
    EXPECT_EQ(name.text(), c.name);
    DataTypeEnum type = adEmpty;
    EXPECT_EQ(field->get_Type(&type), S_OK);
    EXPECT_EQ(type, c.type);
    field->Release();
  }
  Variant first;
  Variant::SetLong(&first, 0);
  Field* id = nullptr;
  ASSERT_EQ(fields->get_Item(first.get(), &id), S_OK);
  fields->Release();
  // Closing is not the same as releasing: the field object lives on, but its name and type are
  // refused with kObjectClosed because the recordset has no columns any more.
  ASSERT_EQ(recordset->Close(), S_OK);
  Bstr name;
  DataTypeEnum type = adEmpty;
  EXPECT_EQ(id->get_Name(name.out()), kObjectClosed);
  EXPECT_EQ(id->get_Type(&type), kObjectClosed);
  id->Release();
}

// The count the writer stored: the live rows, the moved one among them and
// the deleted one not; read without a scan, on either cursor.
TEST_F(ComObjectsTest, ACountOfRowsIsOneLongFieldOnEitherCursor) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  jetprovider::ResetRunCounts();
  // Execute takes the location from the connection at the time of the call, so it can change
  // between the two rounds while the connection stays open.
  for (CursorLocationEnum location : {adUseServer, adUseClient}) {
    SCOPED_TRACE(location);
    ASSERT_EQ(connection_->put_CursorLocation(location), S_OK);
    _RecordsetPtr count = Select(u"SELECT COUNT(*) FROM t_emails;");
    Fields* fields = nullptr;
    ASSERT_EQ(count->get_Fields(&fields), S_OK);
    LONG columns = 0;
    EXPECT_EQ(fields->get_Count(&columns), S_OK);
    EXPECT_EQ(columns, 1);
    Variant first;
    Variant::SetLong(&first, 0);
    Field* field = nullptr;
    ASSERT_EQ(fields->get_Item(first.get(), &field), S_OK);
    fields->Release();
    Bstr name;
    EXPECT_EQ(field->get_Name(name.out()), S_OK);
    // The statement gives the column no name, so it gets the one Jet makes up for an unnamed
    // expression.
    EXPECT_EQ(name.text(), u"Expr1000");
    DataTypeEnum type = adEmpty;
    EXPECT_EQ(field->get_Type(&type), S_OK);
    EXPECT_EQ(type, adInteger);
    field->Release();
    // The second pass reads the value again after MoveFirst, which has to work on the server
    // cursor too.
    for (int pass = 0; pass < 2; ++pass) {
      Variant value;
      ASSERT_EQ(CollectNamed(count, u"expr1000", &value), S_OK);
      EXPECT_EQ(value->vt, VT_I4);
      // Ids 7, 3, 9 and 11; counting the deleted row 13 would give 5.
      EXPECT_EQ(value->lVal, 4);
      ASSERT_EQ(count->MoveNext(), S_OK);
      EXPECT_TRUE(Eof(count));
      ASSERT_EQ(count->MoveFirst(), S_OK);
    }
  }
  // Still zero after two locations and the restarts, so the number came from the stored count and
  // not from walking the rows.
  EXPECT_EQ(jetprovider::TableScans(), 0u);
}

// A misbehaving ADO, played by the provider: the listing comes back empty
// while the count still tells the truth.
TEST_F(ComObjectsTest, UnderAProviderFaultExecuteHandsOverNoRows) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  ASSERT_EQ(connection_->put_CursorLocation(adUseClient), S_OK);
  // The fault lasts as long as this object, so it ends with the test and cannot reach the next
  // one.
  jetprovider::ScopedProviderFault fault(jetprovider::ProviderFault::kNoTableRows);
  _RecordsetPtr rows = Select(u"SELECT f_id, f_uidl FROM t_emails");
  EXPECT_TRUE(Bof(rows));
  EXPECT_TRUE(Eof(rows));
  ADO_LONGPTR listed = -1;
  EXPECT_EQ(rows->get_RecordCount(&listed), S_OK);
  EXPECT_EQ(listed, 0);
  _RecordsetPtr count = Select(u"SELECT COUNT(*) FROM t_emails");
  Variant value;
  ASSERT_EQ(CollectAt(count, 0, &value), S_OK);
  EXPECT_EQ(value->lVal, 4);
}

TEST_F(ComObjectsTest, TheTablesSchemaRowsetListsTheUserTables) {
  Variant missing;
  // This error value in a variant is how COM marks an optional argument that was left out.
  missing.get().vt = VT_ERROR;
  missing.get().scode = DISP_E_PARAMNOTFOUND;
  _RecordsetPtr schema;
  EXPECT_EQ(connection_->OpenSchema(adSchemaTables, missing.get(), missing.get(), &schema),
            kObjectClosed);
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);

  ASSERT_EQ(connection_->OpenSchema(adSchemaTables, missing.get(), missing.get(), &schema), S_OK);
  ASSERT_TRUE(schema);
  IJetRecordsetColumnsPtr columns(schema);
  ASSERT_TRUE(columns);
  LONG count = 0;
  ASSERT_EQ(columns->GetColumnCount(&count), S_OK);
  EXPECT_EQ(count, 9);
  Variant name, type, catalog;
  // One row is expected, for t_emails. The column names of this rowset are matched without regard
  // to case too, as the lower-case table_type shows.
  ASSERT_EQ(CollectNamed(schema, u"TABLE_NAME", &name), S_OK);
  ASSERT_EQ(CollectNamed(schema, u"table_type", &type), S_OK);
  ASSERT_EQ(CollectNamed(schema, u"TABLE_CATALOG", &catalog), S_OK);
  ASSERT_EQ(name->vt, VT_BSTR);
  EXPECT_EQ(std::u16string(name->bstrVal, SysStringLen(name->bstrVal)), u"t_emails");
  ASSERT_EQ(type->vt, VT_BSTR);
  EXPECT_EQ(std::u16string(type->bstrVal, SysStringLen(type->bstrVal)), u"TABLE");
  EXPECT_EQ(catalog->vt, VT_NULL);
  ASSERT_EQ(schema->MoveNext(), S_OK);
  EXPECT_TRUE(Eof(schema)) << "the system tables are not listed";

  // Only the TABLES rowset, and only without restrictions.
  Variant empty;
  Variant restriction;
  Variant::SetText(&restriction, u"t_emails");
  // Points at the variants above instead of copying them, so they have to outlive the loop.
  struct Refused {
    SchemaEnum schema;
    Variant* restrictions;
  };
  // The first two ask for rowsets of another kind; the third asks for the right one but with a
  // restriction, which is refused and not silently ignored.
  const Refused refused[] = {
      {adSchemaColumns, &missing}, {adSchemaIndexes, &empty}, {adSchemaTables, &restriction}};
  for (const Refused& r : refused) {
    _RecordsetPtr none;
    EXPECT_EQ(connection_->OpenSchema(r.schema, r.restrictions->get(), missing.get(), &none),
              kFeatureNotAvailable)
        << r.schema;
    EXPECT_FALSE(none);
  }
}

// Adds a recordset created on its own, not by Execute, and opens it through Recordset.Open with
// the statement and the connection passed as variants.
class RecordsetOpenTest : public ComObjectsTest {
 protected:
  void SetUp() override {
    ComObjectsTest::SetUp();
    ASSERT_EQ(recordset_.CreateInstance("ADODB.Recordset", nullptr, 7), S_OK);
  }
  // Asks for a dynamic cursor with an optimistic lock. A null connection leaves the active variant
  // empty, which is the case without a connection. The cast requires a pointer to an interface
  // derived from IDispatch, as the connection and recordset pointers passed here are.
  HRESULT OpenRecordset(const std::u16string& statement, IUnknown* connection) {
    Variant source;
    Variant::SetText(&source, statement);
    Variant active;
    if (connection != nullptr) {
      active.get().vt = VT_DISPATCH;
      active.get().pdispVal = static_cast<IDispatch*>(connection);
      // The variant releases its reference when it is destroyed, so it needs one of its own.
      connection->AddRef();
    }
    return recordset_->Open(source.get(), active.get(), adOpenDynamic, adLockOptimistic, adCmdText);
  }
  LONG RecordsetState() {
    LONG state = -1;
    EXPECT_EQ(recordset_->get_State(&state), S_OK);
    return state;
  }

  _RecordsetPtr recordset_;
};

TEST_F(RecordsetOpenTest, ANewRecordsetIsClosedAndRefusesAllButOpen) {
  EXPECT_EQ(RecordsetState(), adStateClosed);
  // Left without values because the calls below are expected to fail, and their outputs are not
  // read.
  VARIANT_BOOL flag;
  ADO_LONGPTR count;
  LONG number;
  Bstr name;
  IJetRecordsetColumnsPtr columns(recordset_);
  const HRESULT results[] = {recordset_->get_BOF(&flag),
                             recordset_->get_EOF(&flag),
                             recordset_->get_RecordCount(&count),
                             recordset_->MoveFirst(),
                             recordset_->MoveLast(),
                             recordset_->MoveNext(),
                             recordset_->MovePrevious(),
                             recordset_->Close(),
                             columns->GetColumnCount(&number),
                             columns->GetColumnName(0, name.out())};
  for (HRESULT result : results) EXPECT_EQ(result, kObjectClosed);
  Variant index;
  Variant::SetLong(&index, 0);
  Variant value;
  EXPECT_EQ(Collect(recordset_, &index, &value), kObjectClosed);
}

TEST_F(RecordsetOpenTest, OpensOnAnOpenConnectionOfThisProvider) {
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  ASSERT_EQ(OpenRecordset(u"SELECT f_id FROM t_emails", connection_), S_OK);
  EXPECT_EQ(RecordsetState(), adStateOpen);
  EXPECT_FALSE(Bof(recordset_));
  // A refused second Open must not disturb the first: the id list after it still starts at the
  // first row.
  EXPECT_EQ(OpenRecordset(u"SELECT f_id FROM t_emails", connection_), kObjectOpen);
  EXPECT_EQ(Ids(recordset_), (std::vector<LONG>{7, 3, 9, 11}));
  EXPECT_EQ(recordset_->Close(), S_OK);
  EXPECT_EQ(RecordsetState(), adStateClosed);
  // Open again after Close.
  ASSERT_EQ(OpenRecordset(u"SELECT * FROM t_emails WHERE f_id = 3", connection_), S_OK);
  // The new statement replaces the old one completely; row 3 is the only one left to read.
  EXPECT_EQ(Ids(recordset_), (std::vector<LONG>{3}));
}

// What Recordset.Open gives for each location, asked cursor and lock, and
// what the cursor given can do: a forward-only one has no count, cannot step
// back or jump to the end, and runs its statement again to start over.
struct CursorCase {
  // Becomes the last part of the test name, so it must be unique in the list and made of letters,
  // digits or underscores.
  const char* name;
  CursorLocationEnum location;
  CursorTypeEnum asked;
  LockTypeEnum lock;
  CursorTypeEnum given;
  LockTypeEnum lockGiven;
  // Lets gtest print the name of a case; without it gtest would print the bytes of the struct.
  friend void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }
};

// Uses WithParamInterface because the fixture already derives from testing::Test, which
// TestWithParam would bring in a second time.
class RecordsetCursorTest : public RecordsetOpenTest,
                            public ::testing::WithParamInterface<CursorCase> {};

TEST_P(RecordsetCursorTest, GivesTheCursorJetGivesAndMovesAsItDoes) {
  const CursorCase& c = GetParam();
  const std::u16string statement = u"SELECT f_id FROM t_emails";
  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  // Has to come before Open, as the location of an open recordset cannot be changed.
  ASSERT_EQ(recordset_->put_CursorLocation(c.location), S_OK);
  jetprovider::ResetRunCounts();
  Variant source;
  Variant::SetText(&source, statement);
  Variant active;
  active.get().vt = VT_DISPATCH;
  active.get().pdispVal = connection_.GetInterfacePtr();
  connection_->AddRef();
  ASSERT_EQ(recordset_->Open(source.get(), active.get(), c.asked, c.lock, adCmdText), S_OK);

  CursorTypeEnum type = adOpenUnspecified;
  EXPECT_EQ(recordset_->get_CursorType(&type), S_OK);
  EXPECT_EQ(type, c.given);
  LockTypeEnum lock = adLockUnspecified;
  EXPECT_EQ(recordset_->get_LockType(&lock), S_OK);
  EXPECT_EQ(lock, c.lockGiven);

  const bool forwardOnly = c.given == adOpenForwardOnly;
  ADO_LONGPTR count = 0;
  EXPECT_EQ(recordset_->get_RecordCount(&count), S_OK);
  EXPECT_EQ(count, forwardOnly ? -1 : 4);
  // From row 7 this steps to row 3. A forward-only cursor then refuses both moves and stays on 3,
  // while a scrollable one goes back to 7 and on to the last row, 11.
  ASSERT_EQ(recordset_->MoveNext(), S_OK);
  const HRESULT back = forwardOnly ? kFeatureNotAvailable : S_OK;
  EXPECT_EQ(recordset_->MovePrevious(), back);
  EXPECT_EQ(recordset_->MoveLast(), back);
  Variant value;
  ASSERT_EQ(CollectAt(recordset_, 0, &value), S_OK);
  EXPECT_EQ(value->lVal, forwardOnly ? 3 : 11);  // a failed move leaves the cursor
  // A forward-only cursor starts over by running the statement again, which makes two runs; the
  // others move within the rows they have and stay at one.
  EXPECT_EQ(recordset_->MoveFirst(), S_OK);
  EXPECT_EQ(Ids(recordset_), (std::vector<LONG>{7, 3, 9, 11}));
  EXPECT_EQ(jetprovider::StatementRuns(statement), forwardOnly ? 2u : 1u);

  // Closed, it reads as a new recordset.
  EXPECT_EQ(recordset_->Close(), S_OK);
  // The type and lock are back at the defaults of a new recordset and no longer show what the
  // closed cursor had.
  EXPECT_EQ(recordset_->get_CursorType(&type), S_OK);
  EXPECT_EQ(type, adOpenForwardOnly);
  EXPECT_EQ(recordset_->get_LockType(&lock), S_OK);
  EXPECT_EQ(lock, adLockReadOnly);
}

// An unspecified cursor counts as forward-only and an unspecified lock as read-only before the
// location's rules apply. ServerUnspecified therefore gives the same as ServerForwardOnlyReadOnly,
// and ClientUnspecified the same as ClientForwardOnlyReadOnly.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordsetCursorTest,
    ::testing::Values(
        // On the server a read-only cursor is what was asked, but for dynamic:
        // Jet has none, and gives static.
        CursorCase{"ServerForwardOnlyReadOnly", adUseServer, adOpenForwardOnly, adLockReadOnly,
                   adOpenForwardOnly, adLockReadOnly},
        CursorCase{"ServerUnspecified", adUseServer, adOpenUnspecified, adLockUnspecified,
                   adOpenForwardOnly, adLockReadOnly},
        CursorCase{"ServerKeysetReadOnly", adUseServer, adOpenKeyset, adLockReadOnly, adOpenKeyset,
                   adLockReadOnly},
        CursorCase{"ServerDynamicReadOnly", adUseServer, adOpenDynamic, adLockReadOnly,
                   adOpenStatic, adLockReadOnly},
        CursorCase{"ServerStaticReadOnly", adUseServer, adOpenStatic, adLockReadOnly, adOpenStatic,
                   adLockReadOnly},
        // An updatable lock gets Jet's one updatable cursor, a keyset.
        CursorCase{"ServerForwardOnlyOptimistic", adUseServer, adOpenForwardOnly, adLockOptimistic,
                   adOpenKeyset, adLockOptimistic},
        CursorCase{"ServerDynamicOptimistic", adUseServer, adOpenDynamic, adLockOptimistic,
                   adOpenKeyset, adLockOptimistic},
        CursorCase{"ServerStaticPessimistic", adUseServer, adOpenStatic, adLockPessimistic,
                   adOpenKeyset, adLockPessimistic},
        CursorCase{"ServerForwardOnlyBatch", adUseServer, adOpenForwardOnly, adLockBatchOptimistic,
                   adOpenKeyset, adLockBatchOptimistic},
        // The client cursor engine gives static only, and no pessimistic lock.
        CursorCase{"ClientForwardOnlyReadOnly", adUseClient, adOpenForwardOnly, adLockReadOnly,
                   adOpenStatic, adLockReadOnly},
        CursorCase{"ClientUnspecified", adUseClient, adOpenUnspecified, adLockUnspecified,
                   adOpenStatic, adLockReadOnly},
        CursorCase{"ClientDynamicOptimistic", adUseClient, adOpenDynamic, adLockOptimistic,
                   adOpenStatic, adLockOptimistic},
        CursorCase{"ClientKeysetPessimistic", adUseClient, adOpenKeyset, adLockPessimistic,
                   adOpenStatic, adLockOptimistic}),
    [](const ::testing::TestParamInfo<CursorCase>& info) { return info.param.name; });

TEST_F(RecordsetOpenTest, RefusesWhatIsNotAnOpenConnectionOrAStatement) {
  // A closed connection of this provider.
  EXPECT_EQ(OpenRecordset(u"SELECT f_id FROM t_emails", connection_), kInvalidConnection);
  // No connection, and an object that is not one.
  EXPECT_EQ(OpenRecordset(u"SELECT f_id FROM t_emails", nullptr), kInvalidConnection);
  _RecordsetPtr other;
  ASSERT_EQ(other.CreateInstance("ADODB.Recordset"), S_OK);
  // A recordset is a valid object of this provider but not a connection, so its type has to be
  // checked and not just that it is there.
  EXPECT_EQ(OpenRecordset(u"SELECT f_id FROM t_emails", other), kInvalidConnection);

  ASSERT_EQ(Open(SharedFixture().plain), S_OK);
  // With an open connection the error of the statement itself comes through, as it does from
  // Execute.
  EXPECT_EQ(OpenRecordset(u"SELECT * FROM t_nothing", connection_), DB_E_NOTABLE);
  // A number as the source is refused, since only text can be a statement.
  Variant number;
  Variant::SetLong(&number, 1);
  Variant active;
  active.get().vt = VT_DISPATCH;
  active.get().pdispVal = connection_.GetInterfacePtr();
  connection_->AddRef();
  EXPECT_EQ(
      recordset_->Open(number.get(), active.get(), adOpenDynamic, adLockOptimistic, adCmdText),
      kInvalidArgument);
  EXPECT_EQ(RecordsetState(), adStateClosed);

  // A cursor or lock type that is none of its enumeration (within the range
  // the enumeration's type can hold).
  Variant statement;
  Variant::SetText(&statement, u"SELECT f_id FROM t_emails");
  struct Refused {
    CursorTypeEnum cursor;
    LockTypeEnum lock;
  };
  // The values lie just outside what is accepted: cursor types start at -1 for unspecified, and
  // locks are -1 or 1 to 4, so 0 and 5 are refused.
  const Refused refused[] = {{static_cast<CursorTypeEnum>(-2), adLockReadOnly},
                             {adOpenForwardOnly, static_cast<LockTypeEnum>(0)},
                             {adOpenForwardOnly, static_cast<LockTypeEnum>(5)}};
  for (const Refused& r : refused) {
    EXPECT_EQ(recordset_->Open(statement.get(), active.get(), r.cursor, r.lock, adCmdText),
              kInvalidArgument)
        << r.cursor << " " << r.lock;
    // Checked after each refusal, since the next round opens the same recordset and would get
    // kObjectOpen if one of them had opened it.
    EXPECT_EQ(RecordsetState(), adStateClosed);
  }
}

}  // namespace
