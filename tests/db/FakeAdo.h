#ifndef MAILMIGRATE_TESTS_DB_FAKEADO_H
#define MAILMIGRATE_TESTS_DB_FAKEADO_H

// Test doubles of the ADO recordset and connection objects, and the classes
// that CoCreateInstance hands them out from in place of the provider's.
//
// The doubles count references but never delete themselves: each test owns
// its doubles, and `refs` is the number of references the code under test
// holds, so a test can check that every reference was given back.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado.h"
#include "platform/posix/com/ClassRegistry.h"

// One column value of a fake row.
struct FakeValue {
  VARTYPE type = VT_NULL;  // VT_NULL, VT_I4, VT_I2, VT_BSTR or VT_R8
  int32_t integer = 0;
  std::u16string text;
  double real = 0;

  static FakeValue Null() { return FakeValue{}; }
  static FakeValue Int(int32_t value) { return FakeValue{VT_I4, value, {}}; }
  static FakeValue Text(std::u16string value) { return FakeValue{VT_BSTR, 0, std::move(value)}; }
  static FakeValue Real(double value) { return FakeValue{VT_R8, 0, {}, value}; }
};

// A recordset over fixed rows with ADO's cursor rules: an open result stands
// on its first row (BOF and EOF both true when empty); stepping beyond either
// end, and reading a field there, fails with adErrNoCurrentRecord.
class FakeRecordset final : public _Recordset {
 public:
  FakeRecordset(std::vector<std::string> columns, std::vector<std::vector<FakeValue>> rows);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }

  HRESULT STDMETHODCALLTYPE get_BOF(VARIANT_BOOL* pb) override;
  HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* pb) override;
  HRESULT STDMETHODCALLTYPE get_RecordCount(ADO_LONGPTR* pl) override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE MoveNext() override;
  HRESULT STDMETHODCALLTYPE MovePrevious() override;
  HRESULT STDMETHODCALLTYPE MoveFirst() override;
  HRESULT STDMETHODCALLTYPE MoveLast() override;
  HRESULT STDMETHODCALLTYPE Open(VARIANT Source, VARIANT ActiveConnection,
                                 CursorTypeEnum CursorType, LockTypeEnum LockType,
                                 LONG Options) override;
  HRESULT STDMETHODCALLTYPE get_State(LONG* plObjState) override;
  HRESULT STDMETHODCALLTYPE get_Collect(VARIANT Index, VARIANT* pvar) override;
  // A collection whose fields read through get_Collect, so that what is
  // recorded and refused there holds for Field.Value too.
  HRESULT STDMETHODCALLTYPE get_Fields(Fields** ppvObject) override;
  HRESULT STDMETHODCALLTYPE get_CursorType(CursorTypeEnum* plCursorType) override {
    *plCursorType = openCursor == adOpenUnspecified ? adOpenForwardOnly : openCursor;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_LockType(LockTypeEnum* plLockType) override {
    *plLockType = openLock == adLockUnspecified ? adLockReadOnly : openLock;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CursorLocation(CursorLocationEnum* plCursorLoc) override {
    *plCursorLoc = cursorLocation;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_CursorLocation(CursorLocationEnum lCursorLoc) override {
    cursorLocation = lCursorLoc;
    return S_OK;
  }

  bool AtRow() const { return m_position >= 0 && m_position < RowCount(); }

  // What the code under test did.
  int refs = 0;
  int closeCalls = 0;
  std::vector<std::u16string> collectedNames;  // name indexes asked for
  std::vector<VARTYPE> collectedIndexTypes;
  int itemLookups = 0;  // Fields.Item calls
  // Recordset.Open's arguments, when it was called.
  int openCalls = 0;
  std::u16string openSource;
  IDispatch* openConnection = nullptr;
  ULONG openConnectionRefsDuringOpen = 0;
  CursorTypeEnum openCursor = adOpenUnspecified;
  LockTypeEnum openLock = adLockUnspecified;
  LONG openOptions = 0;
  CursorLocationEnum cursorLocation = adUseServer;  // as last set

  // How it behaves.
  LONG state = adStateOpen;
  ADO_LONGPTR recordCount = -1;
  HRESULT stateResult = S_OK;
  HRESULT closeResult = S_OK;
  HRESULT openResult = S_OK;
  HRESULT eofResult = S_OK;
  HRESULT collectResult = S_OK;           // a failure here refuses every fetch
  int failCollectAtRow = -1;              // every fetch on this row fails (a damaged row)
  int failMoveNextAtRow = -1;             // MoveNext from this row fails
  std::function<ULONG()> connectionRefs;  // reads the connection's count during Open

 private:
  int RowCount() const { return static_cast<int>(m_rows.size()); }

  std::vector<std::string> m_columns;
  std::vector<std::vector<FakeValue>> m_rows;
  int m_position = 0;  // -1 before the first row, RowCount() after the last
};

// True for "SELECT COUNT(*) FROM <table>", in any case, a run of white space
// counting as one space.
bool IsCountStatement(const std::string& statement);

// The result Jet gives a COUNT(*): one row of one value, a Long (VT_I4) when
// made from an integer, in the column Jet names Expr1000.
std::unique_ptr<FakeRecordset> FakeCountResult(FakeValue count);

// A connection whose Execute hands out recordsets chosen by the test.
class FakeConnection final : public _Connection {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }

  HRESULT STDMETHODCALLTYPE get_State(LONG* plObjState) override;
  HRESULT STDMETHODCALLTYPE Cancel() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE Execute(BSTR CommandText, VARIANT* RecordsAffected, LONG Options,
                                    _Recordset** ppiRset) override;
  HRESULT STDMETHODCALLTYPE Open(BSTR ConnectionString, BSTR UserID, BSTR Password,
                                 LONG Options) override;
  HRESULT STDMETHODCALLTYPE get_CursorLocation(CursorLocationEnum* plCursorLoc) override {
    *plCursorLoc = cursorLocation;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_CursorLocation(CursorLocationEnum lCursorLoc) override {
    cursorLocation = lCursorLoc;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Mode(ConnectModeEnum* plMode) override {
    *plMode = mode;
    return S_OK;
  }
  // As ADO's: set while closed only.
  HRESULT STDMETHODCALLTYPE put_Mode(ConnectModeEnum lMode) override {
    if (state != adStateClosed) return AdoErrorResult(adErrObjectOpen);
    mode = lMode;
    return S_OK;
  }
  // The library never asks for a schema rowset.
  HRESULT STDMETHODCALLTYPE OpenSchema(SchemaEnum, VARIANT, VARIANT, _Recordset**) override {
    return E_NOTIMPL;
  }

  // What the code under test did.
  int refs = 0;
  CursorLocationEnum cursorLocation = adUseServer;  // as last set
  ConnectModeEnum mode = adModeUnknown;             // as last set
  int openCalls = 0;
  int closeCalls = 0;
  int cancelCalls = 0;
  int executeCalls = 0;
  std::u16string connectionString;
  bool userIdEmpty = false;
  bool passwordEmpty = false;
  LONG openOptions = -1;
  std::u16string commandText;
  LONG executeOptions = 0;

  // How it behaves.
  LONG state = adStateClosed;
  HRESULT openResult = S_OK;  // success opens (state 1)
  HRESULT stateResult = S_OK;
  HRESULT cancelResult = S_OK;
  HRESULT closeResult = S_OK;
  HRESULT executeResult = S_OK;
  VARTYPE affectedType = VT_I4;
  LONG recordsAffected = -1;
  FakeRecordset* result = nullptr;  // handed out by Execute (may be null)
};

// The classes CoCreateInstance creates, for the test that runs now. Reset,
// which each fixture calls in SetUp, registers them with the class registry.
struct FakeClassRegistry {
  std::deque<_Connection*> connections;  // handed out in order
  std::deque<_Recordset*> recordsets;
  HRESULT connectionResult = S_OK;  // a failure here fails the creation
  HRESULT recordsetResult = S_OK;
  std::vector<DWORD> contexts;  // the class context of every creation

  static FakeClassRegistry& Current();
  void Reset();
};

#endif  // MAILMIGRATE_TESTS_DB_FAKEADO_H
