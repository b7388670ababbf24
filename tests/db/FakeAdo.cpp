/*
 * Simulates an ADO provider in memory: a recordset double walks fixed rows, and a connection
 * double hands out a chosen recordset, both recording the calls they receive. Object creation goes
 * through one process-wide registry, whose Reset must run first to register the two creators; each
 * creation then takes the next queued double and asks it for the wanted interface. Field objects
 * read back through the recordset, so one routine decides how every value is fetched or refused.
 * Preset HRESULTs are checked after the call is counted or its arguments recorded, but before the
 * state changes.
 */
#include "tests/db/FakeAdo.h"

#include <cctype>
#include <utility>

namespace {

const HRESULT kNoCurrentRecord = AdoErrorResult(adErrNoCurrentRecord);
const HRESULT kItemNotFound = AdoErrorResult(adErrItemNotFound);

// The length comes from SysStringLen, not a terminator, so text after an embedded null is kept; a
// null BSTR has length 0.
std::u16string TextOf(BSTR text) { return std::u16string(text, SysStringLen(text)); }

std::u16string Widen(const std::string& text) {
  std::u16string wide;
  // Going through unsigned char stops sign extension: where char is signed, byte 0xE4 would
  // otherwise become 0xFFE4 instead of 0x00E4.
  for (char c : text) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  return wide;
}

// Callers name the interface explicitly, so `this` becomes that interface's pointer before it is
// stored as void*. Success adds a reference for the caller; an unsupported interface nulls the
// output.
template <class Interface>
HRESULT QueryFor(Interface* self, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == ComInterfaceTraits<Interface>::Iid()) {
    *object = self;
    self->AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

}  // namespace

FakeRecordset::FakeRecordset(std::vector<std::string> columns,
                             std::vector<std::vector<FakeValue>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

HRESULT FakeRecordset::QueryInterface(REFIID iid, void** object) {
  return QueryFor<_Recordset>(this, iid, object);
}

// The empty check is needed because the cursor starts at 0 even without rows; there 0 >= 0 makes
// EOF true, and BOF must be true as well.
HRESULT FakeRecordset::get_BOF(VARIANT_BOOL* pb) {
  *pb = (m_position < 0 || m_rows.empty()) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT FakeRecordset::get_EOF(VARIANT_BOOL* pb) {
  if (FAILED(eofResult)) return eofResult;
  *pb = m_position >= RowCount() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT FakeRecordset::get_RecordCount(ADO_LONGPTR* pl) {
  *pl = recordCount;
  return S_OK;
}

// A refused close is still counted, but the state stays as it was.
HRESULT FakeRecordset::Close() {
  ++closeCalls;
  if (FAILED(closeResult)) return closeResult;
  state = adStateClosed;
  return S_OK;
}

// Stepping off the last row succeeds and only the next step fails: with 3 rows, 2 goes to 3, then
// adErrNoCurrentRecord.
HRESULT FakeRecordset::MoveNext() {
  if (m_position >= RowCount()) return kNoCurrentRecord;
  if (m_position == failMoveNextAtRow) return E_FAIL;
  ++m_position;
  return S_OK;
}

HRESULT FakeRecordset::MovePrevious() {
  if (m_position < 0) return kNoCurrentRecord;
  --m_position;
  return S_OK;
}

HRESULT FakeRecordset::MoveFirst() {
  if (m_rows.empty()) return kNoCurrentRecord;
  m_position = 0;
  return S_OK;
}

// The empty check keeps RowCount() - 1 from placing the cursor at -1.
HRESULT FakeRecordset::MoveLast() {
  if (m_rows.empty()) return kNoCurrentRecord;
  m_position = RowCount() - 1;
  return S_OK;
}

// The arguments are recorded before openResult is checked, so a test can inspect an open that was
// refused. Success goes back to the first of the constructor's rows, whatever the source says.
HRESULT FakeRecordset::Open(VARIANT Source, VARIANT ActiveConnection, CursorTypeEnum CursorType,
                            LockTypeEnum LockType, LONG Options) {
  ++openCalls;
  openSource = V_VT(&Source) == VT_BSTR ? TextOf(V_BSTR(&Source)) : u"<not a BSTR>";
  // Kept without a reference, so recording the connection does not disturb the count that tests
  // check.
  openConnection = V_VT(&ActiveConnection) == VT_DISPATCH ? V_DISPATCH(&ActiveConnection) : nullptr;
  // Sampled inside the call, because a reference held only for the call's duration is gone once it
  // returns.
  if (connectionRefs) openConnectionRefsDuringOpen = connectionRefs();
  openCursor = CursorType;
  openLock = LockType;
  openOptions = Options;
  if (FAILED(openResult)) return openResult;
  state = adStateOpen;
  m_position = 0;
  return S_OK;
}

HRESULT FakeRecordset::get_State(LONG* plObjState) {
  if (FAILED(stateResult)) return stateResult;
  *plObjState = state;
  return S_OK;
}

namespace {

// A field of a FakeRecordset: its index, read through the owner's Collect.
class FakeField final : public Field {
 public:
  // The field holds a reference on the recordset and its own copy of the index, since the caller
  // may free its VARIANT after get_Item. VariantInit must come first because VariantCopy clears
  // its destination.
  FakeField(FakeRecordset* owner, const VARIANT& index) : m_owner(owner) {
    m_owner->AddRef();
    VariantInit(&m_index);
    VariantCopy(&m_index, &index);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied out because m_refs no longer exists after `delete this`.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pvar) override {
    return m_owner->get_Collect(m_index, pvar);
  }
  // The library reads values only.
  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Type(DataTypeEnum*) override { return E_NOTIMPL; }

 private:
  // Private, so that Release is the way to destroy a field; it frees the copied index and gives
  // back the recordset's reference.
  ~FakeField() {
    VariantClear(&m_index);
    m_owner->Release();
  }
  FakeRecordset* m_owner;
  VARIANT m_index;
  ULONG m_refs = 1;
};

// Unlike the recordset, a collection deletes itself at its last Release. While it lives it adds
// one to the recordset's refs.
class FakeFields final : public Fields {
 public:
  explicit FakeFields(FakeRecordset* owner) : m_owner(owner) { m_owner->AddRef(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* c) override {
    *c = 0;
    return S_OK;
  }
  // The index is not checked here: an unknown column still yields a Field, and the failure comes
  // from its get_Value.
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, Field** ppvObject) override {
    ++m_owner->itemLookups;
    *ppvObject = new FakeField(m_owner, Index);
    return S_OK;
  }

 private:
  ~FakeFields() { m_owner->Release(); }
  FakeRecordset* m_owner;
  ULONG m_refs = 1;
};

}  // namespace

HRESULT FakeRecordset::get_Fields(Fields** ppvObject) {
  *ppvObject = new FakeFields(this);
  return S_OK;
}

// The index is recorded before any refusal. The refusals then follow in a fixed order:
// collectResult, unknown column, no current row, damaged row; so an unknown column past the end
// reports adErrItemNotFound.
HRESULT FakeRecordset::get_Collect(VARIANT Index, VARIANT* pvar) {
  collectedIndexTypes.push_back(V_VT(&Index));
  // Stays -1 for an unknown name or an index type other than VT_BSTR and VT_I4, which the range
  // check below turns into kItemNotFound.
  int column = -1;
  if (V_VT(&Index) == VT_BSTR) {
    const std::u16string name = TextOf(V_BSTR(&Index));
    collectedNames.push_back(name);
    for (size_t i = 0; i < m_columns.size(); ++i) {
      if (Widen(m_columns[i]) == name) column = static_cast<int>(i);
    }
  } else if (V_VT(&Index) == VT_I4) {
    column = V_I4(&Index);
  }
  if (FAILED(collectResult)) return collectResult;
  if (column < 0 || column >= static_cast<int>(m_columns.size())) return kItemNotFound;
  if (!AtRow()) return kNoCurrentRecord;
  if (m_position == failCollectAtRow) return E_FAIL;

  // The range check used m_columns, so each row must hold at least as many values as there are
  // columns.
  const FakeValue& value = m_rows[static_cast<size_t>(m_position)][static_cast<size_t>(column)];
  // Whatever pvar held is overwritten, not freed, so the caller must pass a VARIANT that owns
  // nothing.
  VariantInit(pvar);
  V_VT(pvar) = value.type;
  if (value.type == VT_I4) {
    V_I4(pvar) = value.integer;
  } else if (value.type == VT_I2) {
    V_I2(pvar) = static_cast<SHORT>(value.integer);
  } else if (value.type == VT_BSTR) {
    V_BSTR(pvar) = SysAllocStringLen(value.text.data(), static_cast<UINT>(value.text.size()));
  } else if (value.type == VT_R8) {
    V_R8(pvar) = value.real;
  }
  return S_OK;
}

// Normalizes first, then wants exactly one word after the 21-character head: "SELECT
// COUNT(*)\nFROM t " becomes "select count(*) from t" and matches, while a WHERE clause adds a
// space and does not.
bool IsCountStatement(const std::string& statement) {
  std::string words;  // lower case, single spaces
  for (const char c : statement) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  const std::string head = "select count(*) from ";
  return words.size() > head.size() && words.compare(0, head.size(), head) == 0 &&
         words.find(' ', head.size()) == std::string::npos;
}

std::unique_ptr<FakeRecordset> FakeCountResult(FakeValue count) {
  return std::make_unique<FakeRecordset>(std::vector<std::string>{"Expr1000"},
                                         std::vector<std::vector<FakeValue>>{{std::move(count)}});
}

HRESULT FakeConnection::QueryInterface(REFIID iid, void** object) {
  return QueryFor<_Connection>(this, iid, object);
}

HRESULT FakeConnection::get_State(LONG* plObjState) {
  if (FAILED(stateResult)) return stateResult;
  *plObjState = state;
  return S_OK;
}

HRESULT FakeConnection::Cancel() {
  ++cancelCalls;
  if (FAILED(cancelResult)) return cancelResult;
  // Keeps the open bit and drops the pending ones: open and executing (1 | 4) becomes 1,
  // connecting (2) becomes 0, closed.
  state &= adStateOpen;
  return S_OK;
}

HRESULT FakeConnection::Close() {
  ++closeCalls;
  if (FAILED(closeResult)) return closeResult;
  state = adStateClosed;
  return S_OK;
}

// A refused call leaves both outputs untouched. On success the recordset gets a reference for the
// caller, and a null result is handed out as null with S_OK.
HRESULT FakeConnection::Execute(BSTR CommandText, VARIANT* RecordsAffected, LONG Options,
                                _Recordset** ppiRset) {
  ++executeCalls;
  commandText = TextOf(CommandText);
  executeOptions = Options;
  if (FAILED(executeResult)) return executeResult;
  if (RecordsAffected != nullptr) {
    V_VT(RecordsAffected) = affectedType;
    V_I4(RecordsAffected) = recordsAffected;
  }
  *ppiRset = result;
  if (result != nullptr) result->AddRef();
  return S_OK;
}

HRESULT FakeConnection::Open(BSTR ConnectionString, BSTR UserID, BSTR Password, LONG Options) {
  ++openCalls;
  connectionString = TextOf(ConnectionString);
  userIdEmpty = SysStringLen(UserID) == 0;
  passwordEmpty = SysStringLen(Password) == 0;
  openOptions = Options;
  if (FAILED(openResult)) return openResult;
  state = adStateOpen;
  return S_OK;
}

FakeClassRegistry& FakeClassRegistry::Current() {
  static FakeClassRegistry registry;
  return registry;
}

namespace {

// Hands out the next queued double of the class.
HRESULT CreateFakeObject(bool connection, DWORD context, REFIID iid, void** object) {
  *object = nullptr;
  FakeClassRegistry& registry = FakeClassRegistry::Current();
  // Recorded before the checks below, so failed creations leave their context too.
  registry.contexts.push_back(context);
  IUnknown* created = nullptr;
  if (connection) {
    if (FAILED(registry.connectionResult)) return registry.connectionResult;
    if (registry.connections.empty()) return E_OUTOFMEMORY;
    created = registry.connections.front();
    // Taken off the queue before QueryInterface, so a refused interface still uses up the double.
    registry.connections.pop_front();
  } else {
    if (FAILED(registry.recordsetResult)) return registry.recordsetResult;
    if (registry.recordsets.empty()) return E_OUTOFMEMORY;
    created = registry.recordsets.front();
    registry.recordsets.pop_front();
  }
  return created->QueryInterface(iid, object);
}

}  // namespace

// The queues hold plain pointers, so clearing them deletes no double. The creators capture nothing
// and look up Current() at each creation, so they see whatever a test queues after Reset.
void FakeClassRegistry::Reset() {
  *this = FakeClassRegistry();
  com::RegisterComClass(u"ADODB.Connection", CLSID_CADOConnection,
                        [](DWORD context, REFIID iid, void** object) {
                          return CreateFakeObject(true, context, iid, object);
                        });
  com::RegisterComClass(u"ADODB.Recordset", CLSID_CADORecordset,
                        [](DWORD context, REFIID iid, void** object) {
                          return CreateFakeObject(false, context, iid, object);
                        });
}
