// CAdoConnection over fake ADO objects: the states, the references it holds,
// the row count of Execute, the hand-over of results, locking and COM.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "db/AdoConnection.h"
#include "db/AdoRecordset.h"
#include "tests/db/FakeAdo.h"

namespace {

// Builds a one-column fake with a row per id, in the order given. The test keeps ownership through
// the unique_ptr and reads refs and closeCalls after the code under test has let go, so a fake
// must outlive its last release.
std::unique_ptr<FakeRecordset> Ids(const std::vector<int32_t>& ids) {
  std::vector<std::vector<FakeValue>> rows;
  rows.reserve(ids.size());
  for (int32_t id : ids) rows.push_back({FakeValue::Int(id)});
  return std::make_unique<FakeRecordset>(std::vector<std::string>{"f_id"}, std::move(rows));
}

// The registry takes raw pointers to fakes that live in a test body, and tests compare its
// recorded contexts exactly. Resetting it on both sides of a test keeps queued fakes, forced
// results and contexts from reaching the next one.
class AdoConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeClassRegistry::Current().Reset(); }
  void TearDown() override { FakeClassRegistry::Current().Reset(); }

  // Opens `connection` on `fake`.
  void OpenOn(CAdoConnection& connection, FakeConnection& fake) {
    // Queued before Open, because Open creates its ADO object through the registry.
    FakeClassRegistry::Current().connections.push_back(&fake);
    // A fatal failure returns from this helper only; the calling test goes on with a connection
    // that is not open.
    ASSERT_TRUE(connection.Open("/data/mail.003", "pw"));
  }
};

// Without an Open, each call has to give up before it reaches ADO, and the recipient has to keep
// the recordset it already held.
TEST_F(AdoConnectionTest, NeverOpenedConnectionDoesNothing) {
  auto previous = Ids({1});
  auto created = Ids({});
  // Queued so that a recordset created by mistake would show up in openCalls or refs.
  FakeClassRegistry::Current().recordsets.push_back(created.get());
  {
    CAdoConnection connection;
    CAdoRecordset recipient;
    recipient.Attach(previous.get());

    EXPECT_FALSE(connection.IsOpen());
    connection.Close();
    EXPECT_EQ(connection.Execute("SELECT f_id FROM t_emails", &recipient), 0);
    EXPECT_FALSE(connection.OpenRecordset(recipient, "SELECT f_id FROM t_emails"));
    EXPECT_EQ(recipient.Get().GetInterfacePtr(), previous.get());
    EXPECT_EQ(created->openCalls, 0);
    EXPECT_EQ(created->refs, 0);
  }
  EXPECT_EQ(previous->closeCalls, 1);  // closed by its own holder only
}

// The inner block ends the connection's life early, so the fake, which outlives it, can show what
// the destructor did.
TEST_F(AdoConnectionTest, OpenPassesTheJetConnectionString) {
  FakeConnection fake;
  {
    CAdoConnection connection;
    OpenOn(connection, fake);
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_EQ(fake.connectionString,
              u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/mail.003;"
              u"Jet OLEDB:Database Password=pw;OLE DB Services=-2;");
    EXPECT_EQ(fake.cursorLocation, adUseClient);  // set before Open
    // Read only, denying writers; the fake, as ADO, takes it only before Open.
    EXPECT_EQ(fake.mode, adModeRead | adModeShareDenyWrite);
    EXPECT_TRUE(fake.userIdEmpty);
    EXPECT_TRUE(fake.passwordEmpty);
    EXPECT_EQ(fake.openOptions, 0);
    // One entry for one creation: Open makes a single object.
    EXPECT_EQ(FakeClassRegistry::Current().contexts, std::vector<DWORD>{7});
    EXPECT_EQ(fake.refs, 1);
  }
  EXPECT_EQ(fake.refs, 0);
  EXPECT_EQ(fake.closeCalls, 0);  // the destructor releases without closing
}

// When the object cannot even be created, Open reports the creation's own error and the connection
// holds nothing.
TEST_F(AdoConnectionTest, FailedCreationLeavesNoObject) {
  FakeClassRegistry::Current().connectionResult = REGDB_E_CLASSNOTREG;
  CAdoConnection connection;
  EXPECT_EQ(connection.LastResult(), S_OK);
  EXPECT_FALSE(connection.Open("/data/mail.003", "pw"));
  EXPECT_EQ(connection.LastResult(), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(connection.IsOpen());
  CAdoRecordset recipient;
  EXPECT_EQ(connection.Execute("SELECT f_id FROM t_emails", &recipient), 0);
  // Execute replaces the error that Open left, so LastResult describes the latest failing call and
  // has to be read before the next one.
  EXPECT_EQ(connection.LastResult(), AdoErrorResult(adErrObjectClosed));
  EXPECT_FALSE(recipient.Get());
}

// Here creation succeeds and only the ADO Open is refused. The object then stays held with one
// reference while IsOpen is false, so holding an object does not mean being open.
TEST_F(AdoConnectionTest, FailedOpenHoldsAClosedObjectUntilTheNextOpen) {
  FakeConnection refused;
  refused.openResult = DB_SEC_E_AUTH_FAILED;
  FakeConnection accepted;
  CAdoConnection connection;
  FakeClassRegistry::Current().connections.push_back(&refused);
  EXPECT_FALSE(connection.Open("/data/missing.003", "pw"));
  EXPECT_EQ(connection.LastResult(), DB_SEC_E_AUTH_FAILED);  // as Connection.Open gave it
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_EQ(refused.refs, 1);

  OpenOn(connection, accepted);
  EXPECT_EQ(connection.LastResult(), S_OK);
  // The second Open swapped the objects: the refused one lost its only reference when the new one
  // came in.
  EXPECT_EQ(refused.refs, 0);
  EXPECT_EQ(accepted.refs, 1);
  EXPECT_TRUE(connection.IsOpen());
}

// Reopening closes the old object explicitly before releasing it, unlike the destructor, which
// only releases.
TEST_F(AdoConnectionTest, OpenOnAnOpenConnectionClosesItFirst) {
  FakeConnection first;
  FakeConnection second;
  CAdoConnection connection;
  OpenOn(connection, first);
  OpenOn(connection, second);
  EXPECT_EQ(first.closeCalls, 1);
  EXPECT_EQ(first.refs, 0);
  EXPECT_EQ(second.state, adStateOpen);
  EXPECT_EQ(second.refs, 1);
}

// The fixed parts of the string take 94 characters and the limit is 1023, which leaves 929 for
// path and password. A path of 921 with a password of 9 gives 94 + 930 = 1024 and is refused; with
// a password of 8 it is exactly 1023 and fits.
TEST_F(AdoConnectionTest, TooLongConnectionStringFailsOpenWithoutCallingIt) {
  FakeConnection fake;
  FakeConnection fits;
  FakeClassRegistry::Current().connections.push_back(&fake);
  CAdoConnection connection;
  const std::string path(921, 'p');
  EXPECT_FALSE(connection.Open(path.c_str(), "123456789"));  // 930 characters of values
  EXPECT_EQ(connection.LastResult(), E_INVALIDARG);
  // The length is checked before ADO's Open is called, so the error comes from CAdoConnection and
  // not from the provider.
  EXPECT_EQ(fake.openCalls, 0);
  EXPECT_FALSE(connection.IsOpen());

  FakeClassRegistry::Current().connections.push_back(&fits);
  EXPECT_TRUE(connection.Open(path.c_str(), "12345678"));
  EXPECT_EQ(fits.connectionString.size(), 1023u);
}

// One state in which Close may find the connection, with the calls it should then make on the ADO
// object.
struct CloseCase {
  const char* name;
  LONG state;
  HRESULT cancelResult;
  // Both counts are totals over the two Close calls the test makes.
  int expectedCancels;
  int expectedCloses;
  friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class AdoConnectionCloseTest : public AdoConnectionTest,
                               public ::testing::WithParamInterface<CloseCase> {};

TEST_P(AdoConnectionCloseTest, CancelsBusyWorkThenCloses) {
  const CloseCase& c = GetParam();
  FakeConnection fake;
  CAdoConnection connection;
  OpenOn(connection, fake);
  // Set after Open, so that the connection is busy when Close sees it. The state is a set of bits:
  // an executing connection is adStateOpen | adStateExecuting, 1 | 4 = 5, which is not equal to
  // adStateOpen although it is open.
  fake.state = c.state;
  fake.cancelResult = c.cancelResult;
  connection.Close();
  connection.Close();  // harmless once closed
  EXPECT_EQ(fake.cancelCalls, c.expectedCancels);
  EXPECT_EQ(fake.closeCalls, c.expectedCloses);
  // Close ends the session but gives up no reference; that is left to the next Open or the
  // destructor.
  EXPECT_EQ(fake.refs, 1);  // the object stays held
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdoConnectionCloseTest,
    ::testing::Values(CloseCase{"Open", adStateOpen, S_OK, 0, 1},
                      CloseCase{"Executing", adStateOpen | adStateExecuting, S_OK, 1, 1},
                      CloseCase{"Fetching", adStateOpen | adStateFetching, S_OK, 1, 1},
                      // A failing Cancel ends Close; the second Close tries again.
                      CloseCase{"CancelFails", adStateOpen | adStateExecuting, E_FAIL, 2, 0}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// A statement with both numbers Execute could return. They differ in each case, so the result
// shows which one was used.
struct CountCase {
  const char* name;
  const char* statement;
  size_t rows;
  // What the fake reports as affected; -1 in the cases where ADO would have no count to give.
  LONG recordsAffected;
  int32_t expected;
  friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class AdoConnectionCountTest : public AdoConnectionTest,
                               public ::testing::WithParamInterface<CountCase> {};

// A SELECT is recognised by the first six characters, whatever their case, and its rows are
// counted. Any other text returns ADO's records-affected number, even when a recordset came back.
TEST_P(AdoConnectionCountTest, SelectCountsRowsOtherwiseRecordsAffected) {
  const CountCase& c = GetParam();
  FakeConnection fake;
  std::vector<int32_t> ids;
  for (size_t i = 0; i < c.rows; ++i) ids.push_back(static_cast<int32_t>(i));
  auto rows = Ids(ids);
  fake.result = rows.get();
  fake.recordsAffected = c.recordsAffected;
  CAdoConnection connection;
  OpenOn(connection, fake);

  EXPECT_EQ(connection.Execute(c.statement, nullptr), c.expected);
  EXPECT_EQ(fake.executeOptions, adCmdText);
  // Compares UTF-16 units with bytes, which agree only because the statements are plain ASCII.
  EXPECT_EQ(fake.commandText.size(), std::string(c.statement).size());
}

// The cases at the edge of the prefix test: a leading blank is not skipped, so three rows still
// give -1, and "SELEC" is one letter short, so the answer is the reported 5 and not the 3 rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdoConnectionCountTest,
    ::testing::Values(CountCase{"Select", "SELECT f_id FROM t_emails", 3, -1, 3},
                      CountCase{"LowerCase", "select f_id from t_emails", 3, -1, 3},
                      CountCase{"MixedCase", "SeLeCt f_id FROM t_emails", 3, -1, 3},
                      CountCase{"EmptyTable", "SELECT f_id FROM t_emails", 0, -1, 0},
                      CountCase{"LeadingBlank", " SELECT f_id FROM t_emails", 3, -1, -1},
                      CountCase{"TooShort", "SELEC", 3, 5, 5},
                      CountCase{"Update", "UPDATE t_emails SET f_read=1", 0, 2, 2}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.name; });

// The recipient takes over the result only once the rows are counted. What it held before is
// released but not closed, since another holder might still be using it.
TEST_F(AdoConnectionTest, ExecuteHandsTheResultOverAtItsEnd) {
  FakeConnection fake;
  auto rows = Ids({7, 3, 9});
  auto previous = Ids({1});
  fake.result = rows.get();
  CAdoConnection connection;
  OpenOn(connection, fake);
  CAdoRecordset recipient;
  recipient.Attach(previous.get());

  EXPECT_EQ(connection.Execute("SELECT f_id FROM t_emails", &recipient), 3);
  EXPECT_EQ(previous->refs, 0);
  EXPECT_EQ(previous->closeCalls, 0);
  EXPECT_EQ(rows->refs, 1);  // the recipient's only
  EXPECT_EQ(rows->closeCalls, 0);
  // Counting walked the cursor past the last row and Execute does not rewind it, so a caller has
  // to call MoveFirst before reading.
  EXPECT_TRUE(recipient.IsEOF());

  ASSERT_TRUE(recipient.MoveFirst());
  std::vector<int32_t> seen;
  while (!recipient.IsEOF()) {
    // A fresh VARIANT for each row; an integer owns no memory, so there is nothing to clear
    // afterwards.
    VARIANT value;
    VariantInit(&value);
    ASSERT_TRUE(recipient.GetFieldValue(&value, 0));
    seen.push_back(V_I4(&value));
    ASSERT_TRUE(recipient.MoveNext());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{7, 3, 9}));
}

// Execute returns 0 for an empty table and also for a failure. The two can be told apart here
// because success fills the recipient, even with no rows, while a failure leaves it as it was.
TEST_F(AdoConnectionTest, ExecuteOfAnEmptyTableStillHandsOverTheResult) {
  FakeConnection fake;
  auto rows = Ids({});
  fake.result = rows.get();
  CAdoConnection connection;
  OpenOn(connection, fake);
  CAdoRecordset recipient;
  EXPECT_EQ(connection.Execute("SELECT f_id FROM t_emails", &recipient), 0);
  EXPECT_TRUE(recipient.Get());
  EXPECT_TRUE(recipient.IsEOF());
}

// With nobody to take the result, Execute has to close it as well as release it; in a hand-over
// the close count stays at zero.
TEST_F(AdoConnectionTest, ExecuteWithoutRecipientClosesAndReleasesTheResult) {
  FakeConnection fake;
  auto rows = Ids({7, 3});
  fake.result = rows.get();
  CAdoConnection connection;
  OpenOn(connection, fake);
  EXPECT_EQ(connection.Execute("SELECT f_id FROM t_emails", nullptr), 2);
  EXPECT_EQ(rows->closeCalls, 1);
  EXPECT_EQ(rows->refs, 0);
}

// One point at which Execute can break off, and the error it should leave in LastResult.
struct ExecuteFailureCase {
  const char* name;
  HRESULT executeResult;
  // When false, the fake's Execute succeeds but gives a null recordset, which is reported as
  // E_POINTER.
  bool withResult;
  // The row at which the fake's MoveNext fails, or -1 in the cases that fail elsewhere.
  int failMoveNextAtRow;
  HRESULT expectedLastResult;
  friend void PrintTo(const ExecuteFailureCase& c, std::ostream* os) { *os << c.name; }
};

class AdoConnectionExecuteFailureTest : public AdoConnectionTest,
                                        public ::testing::WithParamInterface<ExecuteFailureCase> {};

// The recipient is replaced as the last step, so a failure at any earlier one leaves its old
// recordset in place.
TEST_P(AdoConnectionExecuteFailureTest, ReturnsZeroAndLeavesTheRecipient) {
  const ExecuteFailureCase& c = GetParam();
  FakeConnection fake;
  auto rows = Ids({7, 3, 9});
  rows->failMoveNextAtRow = c.failMoveNextAtRow;
  fake.result = c.withResult ? rows.get() : nullptr;
  fake.executeResult = c.executeResult;
  auto previous = Ids({1});
  CAdoConnection connection;
  OpenOn(connection, fake);
  CAdoRecordset recipient;
  recipient.Attach(previous.get());

  EXPECT_EQ(connection.Execute("SELECT f_id FROM t_emails", &recipient), 0);
  EXPECT_EQ(connection.LastResult(), c.expectedLastResult);
  EXPECT_EQ(recipient.Get().GetInterfacePtr(), previous.get());
  // This matters most for ReadErrorInCount, where Execute already held the result when the count
  // broke off and has to drop it on the way out.
  EXPECT_EQ(rows->refs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdoConnectionExecuteFailureTest,
    ::testing::Values(ExecuteFailureCase{"ExecuteFails", DB_E_NOTABLE, true, -1, DB_E_NOTABLE},
                      ExecuteFailureCase{"NoRecordset", S_OK, false, -1, E_POINTER},
                      // The failing step of the row count.
                      ExecuteFailureCase{"ReadErrorInCount", S_OK, true, 1, E_FAIL}),
    [](const ::testing::TestParamInfo<ExecuteFailureCase>& info) { return info.param.name; });

// Each way to open a recordset asks ADO for its own cursor and lock, on the
// location it sets on the recordset whatever the connection's, and lends the
// connection for the call only.
struct RecordsetOpenCase {
  const char* name;
  // A callable, so that one test body can drive both OpenRecordset and the variants of
  // OpenReadOnlyRecordset.
  std::function<bool(CAdoConnection&, CAdoRecordset&, const char*)> open;
  CursorLocationEnum location;
  CursorTypeEnum cursor;
  LockTypeEnum lock;
  friend void PrintTo(const RecordsetOpenCase& c, std::ostream* os) { *os << c.name; }
};

class AdoConnectionRecordsetOpenTest : public AdoConnectionTest,
                                       public ::testing::WithParamInterface<RecordsetOpenCase> {};

TEST_P(AdoConnectionRecordsetOpenTest, AsksForItsCursorAndLendsTheConnectionForTheCallOnly) {
  const RecordsetOpenCase& c = GetParam();
  FakeConnection fake;
  auto created = Ids({5});
  auto previous = Ids({1});
  // ADO opens only a closed recordset, so the fake has to start out closed.
  created->state = adStateClosed;
  // Lets the recordset sample the connection's reference count while its own Open runs; after the
  // call the extra reference is already gone.
  created->connectionRefs = [&fake] { return static_cast<ULONG>(fake.refs); };
  // As if it followed a connection at the other location.
  created->cursorLocation = c.location == adUseServer ? adUseClient : adUseServer;
  CAdoConnection connection;
  OpenOn(connection, fake);
  FakeClassRegistry::Current().recordsets.push_back(created.get());
  CAdoRecordset recipient;
  recipient.Attach(previous.get());

  ASSERT_TRUE(c.open(connection, recipient, "SELECT * FROM t_emails"));
  EXPECT_EQ(created->openSource, u"SELECT * FROM t_emails");
  // The cast gives the address of the fake's IDispatch base, the interface through which the
  // connection is handed to Recordset.Open.
  EXPECT_EQ(created->openConnection, static_cast<IDispatch*>(&fake));
  // One reference is CAdoConnection's own and the second is lent for the call. The count of 1
  // checked below shows that the loan was returned.
  EXPECT_EQ(created->openConnectionRefsDuringOpen, 2u);
  EXPECT_EQ(created->cursorLocation, c.location);
  EXPECT_EQ(created->openCursor, c.cursor);
  EXPECT_EQ(created->openLock, c.lock);
  EXPECT_EQ(created->openOptions, adCmdText);
  EXPECT_EQ(fake.refs, 1);
  EXPECT_EQ(created->refs, 1);  // the recipient holds the only reference
  EXPECT_EQ(previous->refs, 0);
  EXPECT_EQ(previous->closeCalls, 0);
  // Two creations with the same context: first the connection, then the recordset.
  EXPECT_EQ(FakeClassRegistry::Current().contexts, (std::vector<DWORD>{7, 7}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdoConnectionRecordsetOpenTest,
    ::testing::Values(RecordsetOpenCase{"Updatable",
                                        [](CAdoConnection& connection, CAdoRecordset& recipient,
                                           const char* statement) {
                                          // With optimistic locking a row is locked only while its
                                          // update is written, not while it is being edited.
                                          return connection.OpenRecordset(recipient, statement);
                                        },
                                        adUseServer, adOpenDynamic, adLockOptimistic},
                      RecordsetOpenCase{"ReadOnlyForwardOnly",
                                        [](CAdoConnection& connection, CAdoRecordset& recipient,
                                           const char* statement) {
                                          return connection.OpenReadOnlyRecordset(
                                              recipient, statement,
                                              CDbConnection::ReadCursor::kForwardOnly);
                                        },
                                        adUseServer, adOpenForwardOnly, adLockReadOnly},
                      RecordsetOpenCase{"ReadOnlyStatic",
                                        [](CAdoConnection& connection, CAdoRecordset& recipient,
                                           const char* statement) {
                                          // Static goes with adUseClient because ADO's client-side
                                          // cursors are always static.
                                          return connection.OpenReadOnlyRecordset(
                                              recipient, statement,
                                              CDbConnection::ReadCursor::kStatic);
                                        },
                                        adUseClient, adOpenStatic, adLockReadOnly}),
    [](const ::testing::TestParamInfo<RecordsetOpenCase>& info) { return info.param.name; });

// Covers two failures on one open connection: first a recordset that is created but will not open,
// then one that cannot be created. Neither may leave a reference behind or reach the recipient.
TEST_F(AdoConnectionTest, FailedOpenRecordsetReleasesTheNewRecordset) {
  FakeConnection fake;
  auto created = Ids({5});
  created->openResult = E_FAIL;
  CAdoConnection connection;
  OpenOn(connection, fake);
  CAdoRecordset recipient;

  FakeClassRegistry::Current().recordsets.push_back(created.get());
  EXPECT_FALSE(connection.OpenRecordset(recipient, "SELECT * FROM t_nothing"));
  EXPECT_EQ(connection.LastResult(), E_FAIL);
  EXPECT_EQ(created->refs, 0);
  EXPECT_EQ(fake.refs, 1);

  // Makes the creation itself fail from here on, so no further fake needs queuing.
  FakeClassRegistry::Current().recordsetResult = REGDB_E_CLASSNOTREG;
  EXPECT_FALSE(connection.OpenRecordset(recipient, "SELECT * FROM t_emails"));
  EXPECT_EQ(connection.LastResult(), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(recipient.Get());
}

// The lock counts its depth per thread: two Locks need two Unlocks, and after the first Unlock
// this thread still owns it at depth one.
TEST(AdoConnectionLockTest, AnotherThreadWaitsUntilTheLastUnlock) {
  CAdoConnection connection;
  connection.Lock();
  connection.Lock();
  EXPECT_FALSE(connection.IsOpen());  // the connection's own locking nests inside

  // Atomic because both threads use it at once, the other one writing while this one reads.
  std::atomic<bool> entered{false};
  std::thread other([&] {
    connection.Lock();
    entered = true;
    connection.Unlock();
  });
  connection.Unlock();
  // Gives the other thread time to get in if the lock were free. A thread that starts late can
  // only let the check pass, never make it fail wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // An EXPECT and not an ASSERT: returning here would destroy a joinable thread, which ends the
  // whole program.
  EXPECT_FALSE(entered);
  // Must come before the join, because the other thread cannot finish while this one still holds
  // the lock.
  connection.Unlock();
  other.join();
  EXPECT_TRUE(entered);
}

struct ApartmentCase {
  const char* name;
  bool enterFirst;
  // Used only with enterFirst; the Fresh case ignores it.
  DWORD mode;
  HRESULT expectedAfterwards;  // CoGetApartmentType once the connection is gone
  friend void PrintTo(const ApartmentCase& c, std::ostream* os) { *os << c.name; }
};

class AdoConnectionApartmentTest : public ::testing::TestWithParam<ApartmentCase> {};

// The constructor makes COM usable on its thread and the destructor undoes just that, so a thread
// that was already in an apartment must still be in it afterwards.
TEST_P(AdoConnectionApartmentTest, LeavesOnlyWhatItEntered) {
  const ApartmentCase& c = GetParam();
  // Both results start as failures, so a value the thread never set cannot pass for S_OK.
  HRESULT during = E_FAIL;
  HRESULT afterwards = E_FAIL;
  std::thread fresh([&] {  // a thread of its own: apartments are per thread
    if (c.enterFirst) CoInitializeEx(nullptr, c.mode);
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    {
      CAdoConnection connection;
      during = CoGetApartmentType(&type, &qualifier);
    }
    afterwards = CoGetApartmentType(&type, &qualifier);
    // Balances the test's own CoInitializeEx, after the measurement so as not to disturb it.
    if (c.enterFirst) CoUninitialize();
  });
  // The results are plain variables written by the thread, so they may be read only after the
  // join.
  fresh.join();
  EXPECT_EQ(during, S_OK);
  EXPECT_EQ(afterwards, c.expectedAfterwards);
}

// The fresh thread ends up uninitialized again. In the other two cases one CoUninitialize too many
// in the destructor would drop the caller's apartment and turn S_OK into CO_E_NOTINITIALIZED.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdoConnectionApartmentTest,
    ::testing::Values(ApartmentCase{"Fresh", false, 0, CO_E_NOTINITIALIZED},
                      ApartmentCase{"AlreadySingleThreaded", true, COINIT_APARTMENTTHREADED, S_OK},
                      ApartmentCase{"AlreadyMultithreaded", true, COINIT_MULTITHREADED, S_OK}),
    [](const ::testing::TestParamInfo<ApartmentCase>& info) { return info.param.name; });

}  // namespace
