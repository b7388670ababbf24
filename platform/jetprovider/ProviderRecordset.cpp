/*
 * Implements a read-only recordset as a query result plus a cursor over its row numbers. Open
 * resolves the connection to its database session, runs the statement and hands the result to
 * Attach; CreateOpen attaches a result made elsewhere. A null m_result is the closed state, so
 * methods test it before they touch the rows. Moves change only the cursor, except that MoveFirst
 * on a forward-only recordset runs the statement again. Reads take the cursor's row and a column
 * position to the result, which fetches the value.
 */
#include "platform/jetprovider/ProviderRecordset.h"

#include <climits>
#include <new>

#include "platform/jetprovider/BstrText.h"
#include "platform/jetprovider/CellVariant.h"
#include "platform/jetprovider/Guarded.h"
#include "platform/jetprovider/ProviderConnection.h"
#include "platform/jetprovider/ProviderFields.h"

namespace jetprovider {

namespace {

HRESULT Closed() { return AdoErrorResult(adErrObjectClosed); }

// Counts too large for a LONG are reported as INT32_MAX instead of wrapping to a negative number.
LONG ClampToLong(size_t value) {
  return value > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<LONG>(value);
}

}  // namespace

HRESULT ProviderRecordset::Create(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  ProviderRecordset* recordset = new (std::nothrow) ProviderRecordset();
  if (recordset == nullptr) return E_OUTOFMEMORY;
  // QueryInterface adds the caller's reference and the Release below drops the one from
  // construction. For an unknown iid there is no second reference, so that Release deletes the
  // object.
  const HRESULT result = recordset->QueryInterface(iid, object);
  recordset->Release();
  return result;
}

HRESULT ProviderRecordset::CreateOpen(std::unique_ptr<QueryResult> result, CursorTypeEnum type,
                                      LockTypeEnum lock, _Recordset** out) {
  if (out == nullptr || result == nullptr) return E_POINTER;
  ProviderRecordset* recordset = new (std::nothrow) ProviderRecordset();
  if (recordset == nullptr) return E_OUTOFMEMORY;
  // The type and lock are taken as given, without CursorGiven, so the caller passes a combination
  // already settled. The reference from construction passes to the caller.
  recordset->Attach(std::move(result), GivenCursor{type, lock});
  *out = recordset;
  return S_OK;
}

void ProviderRecordset::Attach(std::unique_ptr<QueryResult> result, GivenCursor given) {
  // The row count has to be read before the next line moves the result away and leaves the pointer
  // null.
  m_cursor = RowCursor(result->row_count());
  m_result = std::move(result);
  m_cursorType = given.type;
  m_lockType = given.lock;
}

GivenCursor CursorGiven(CursorLocationEnum location, CursorTypeEnum asked, LockTypeEnum lock) {
  // For example, adOpenDynamic with adLockUnspecified on the server becomes a read-only lock here,
  // passes both tests below and ends as adOpenStatic. With adLockOptimistic it would end as
  // adOpenKeyset at the second test.
  GivenCursor given{adOpenStatic, lock == adLockUnspecified ? adLockReadOnly : lock};
  // The client case comes first, because there the lock has no say in the cursor type: it stays
  // static even for an updatable lock.
  if (location == adUseClient) {
    if (given.lock == adLockPessimistic) given.lock = adLockOptimistic;
    return given;
  }
  if (given.lock != adLockReadOnly) {
    given.type = adOpenKeyset;
    return given;
  }
  switch (asked) {
    case adOpenKeyset:
      given.type = adOpenKeyset;
      break;
    case adOpenStatic:
    case adOpenDynamic:
      given.type = adOpenStatic;
      break;
    case adOpenForwardOnly:
    case adOpenUnspecified:
      given.type = adOpenForwardOnly;
      break;
  }
  return given;
}

namespace {

// A caller can pass any integer as the enumeration; one that matches no case falls out of the
// switch and is refused by Open.
bool IsCursorType(CursorTypeEnum type) {
  switch (type) {
    case adOpenUnspecified:
    case adOpenForwardOnly:
    case adOpenKeyset:
    case adOpenDynamic:
    case adOpenStatic:
      return true;
  }
  return false;
}

bool IsLockType(LockTypeEnum lock) {
  switch (lock) {
    case adLockUnspecified:
    case adLockReadOnly:
    case adLockPessimistic:
    case adLockOptimistic:
    case adLockBatchOptimistic:
      return true;
  }
  return false;
}

}  // namespace

HRESULT ProviderRecordset::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // Both base interfaces derive from IUnknown, so the cast names one of them. COM compares objects
  // by their IUnknown pointer, which must therefore be the same at every request.
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID__Recordset) {
    *object = static_cast<_Recordset*>(this);
  } else if (iid == IID_IJetRecordsetColumns) {
    *object = static_cast<IJetRecordsetColumns*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ProviderRecordset::AddRef() { return ++m_references; }

ULONG ProviderRecordset::Release() {
  const ULONG remaining = --m_references;
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT ProviderRecordset::get_BOF(VARIANT_BOOL* pb) {
  if (pb == nullptr) return E_POINTER;
  if (m_result == nullptr) return Closed();
  *pb = m_cursor.bof() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ProviderRecordset::get_EOF(VARIANT_BOOL* pb) {
  if (pb == nullptr) return E_POINTER;
  if (m_result == nullptr) return Closed();
  *pb = m_cursor.eof() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Gives -1 for a forward-only cursor, otherwise the row count, held to INT32_MAX at most.
HRESULT ProviderRecordset::get_RecordCount(ADO_LONGPTR* pl) {
  if (pl == nullptr) return E_POINTER;
  if (m_result == nullptr) return Closed();
  *pl = ForwardOnly() ? -1 : ClampToLong(m_result->row_count());
  return S_OK;
}

HRESULT ProviderRecordset::Close() {
  if (m_result == nullptr) return Closed();
  // Dropping the result is what closes the recordset. m_cursorType, m_lockType and m_location keep
  // their values, so code that runs while closed must not take the first two as current.
  m_result.reset();
  m_cursor = RowCursor();
  return S_OK;
}

// Shared by the moves: the member pointer picks the cursor step, and a step that returns false
// becomes adErrNoCurrentRecord.
HRESULT ProviderRecordset::Move(bool (RowCursor::*move)()) {
  if (m_result == nullptr) return Closed();
  return (m_cursor.*move)() ? S_OK : AdoErrorResult(adErrNoCurrentRecord);
}

HRESULT ProviderRecordset::MoveNext() { return Move(&RowCursor::MoveNext); }

HRESULT ProviderRecordset::MovePrevious() {
  // ForwardOnly may still reflect the last opening, so it counts only while a result is held. A
  // closed recordset goes on to Move, which reports adErrObjectClosed.
  if (m_result != nullptr && ForwardOnly()) return AdoErrorResult(adErrFeatureNotAvailable);
  return Move(&RowCursor::MovePrevious);
}

HRESULT ProviderRecordset::MoveFirst() {
  if (m_result == nullptr || !ForwardOnly()) return Move(&RowCursor::MoveFirst);
  // A forward-only rowset cannot go back: its statement runs again.
  return Guarded([&]() -> HRESULT {
    // A failed rerun returns before the cursor is replaced, so the recordset stays open at its old
    // place.
    const HRESULT rerun = m_result->Rerun();
    if (FAILED(rerun)) return rerun;
    // The table may have another number of rows by now, so the cursor is built anew from the new
    // count. With no rows MoveFirst cannot succeed.
    m_cursor = RowCursor(m_result->row_count());
    return m_cursor.MoveFirst() ? S_OK : AdoErrorResult(adErrNoCurrentRecord);
  });
}

HRESULT ProviderRecordset::MoveLast() {
  if (m_result != nullptr && ForwardOnly()) return AdoErrorResult(adErrFeatureNotAvailable);
  return Move(&RowCursor::MoveLast);
}

HRESULT ProviderRecordset::Open(VARIANT Source, VARIANT ActiveConnection, CursorTypeEnum CursorType,
                                LockTypeEnum LockType, LONG Options) {
  (void)Options;
  return Guarded([&]() -> HRESULT {
    // Checked before the arguments, so an open recordset keeps its rows whatever is passed.
    if (m_result != nullptr) return AdoErrorResult(adErrObjectOpen);
    if (Source.vt != VT_BSTR || !IsCursorType(CursorType) || !IsLockType(LockType)) {
      return AdoErrorResult(adErrInvalidArgument);
    }
    if (ActiveConnection.vt != VT_DISPATCH && ActiveConnection.vt != VT_UNKNOWN) {
      return AdoErrorResult(adErrInvalidConnection);
    }
    ProviderConnection* connection = ProviderConnection::From(ActiveConnection.punkVal);
    if (connection == nullptr) return AdoErrorResult(adErrInvalidConnection);
    // The shared session is taken before the connection's reference is given back, so the database
    // stays alive even if that was the last reference.
    std::shared_ptr<DatabaseSession> session = connection->session();
    connection->Release();
    if (session == nullptr) return AdoErrorResult(adErrInvalidConnection);
    std::unique_ptr<QueryResult> result;
    // The result goes to a local first; a statement that fails leaves the recordset closed and
    // free to be opened again.
    const HRESULT status = QueryResult::Run(std::move(session), BstrView(Source.bstrVal), &result);
    if (FAILED(status)) return status;
    Attach(std::move(result), CursorGiven(m_location, CursorType, LockType));
    return S_OK;
  });
}

// While closed this answers the default, not the type left from the last opening. While open it is
// the cursor given, which can differ from the one asked for.
HRESULT ProviderRecordset::get_CursorType(CursorTypeEnum* plCursorType) {
  if (plCursorType == nullptr) return E_POINTER;
  *plCursorType = m_result != nullptr ? m_cursorType : adOpenForwardOnly;
  return S_OK;
}

HRESULT ProviderRecordset::get_LockType(LockTypeEnum* plLockType) {
  if (plLockType == nullptr) return E_POINTER;
  *plLockType = m_result != nullptr ? m_lockType : adLockReadOnly;
  return S_OK;
}

HRESULT ProviderRecordset::get_CursorLocation(CursorLocationEnum* plCursorLoc) {
  if (plCursorLoc == nullptr) return E_POINTER;
  *plCursorLoc = m_location;
  return S_OK;
}

HRESULT ProviderRecordset::put_CursorLocation(CursorLocationEnum lCursorLoc) {
  // The location shapes the cursor and lock only at the moment of opening, so it cannot change
  // while open. It outlasts Close and applies to the next Open.
  if (m_result != nullptr) return AdoErrorResult(adErrObjectOpen);
  if (lCursorLoc != adUseServer && lCursorLoc != adUseClient) {
    return AdoErrorResult(adErrInvalidArgument);
  }
  m_location = lCursorLoc;
  return S_OK;
}

HRESULT ProviderRecordset::get_State(LONG* plObjState) {
  if (plObjState == nullptr) return E_POINTER;
  *plObjState = m_result != nullptr ? adStateOpen : adStateClosed;
  return S_OK;
}

// Needs an open result, which FindColumn checks first. Both integer types are widened to 64 bits
// and share one range check: with three columns, 0 to 2 pass, while -1 and 3 give
// adErrItemNotFound.
HRESULT ProviderRecordset::ResolveIndex(const VARIANT& index, size_t* position) const {
  int64_t number = 0;
  switch (index.vt) {
    case VT_BSTR:
      return m_result->FindColumn(BstrView(index.bstrVal), position)
                 ? S_OK
                 : AdoErrorResult(adErrItemNotFound);
    case VT_I2:
      number = index.iVal;
      break;
    case VT_I4:
      number = index.lVal;
      break;
    default:
      return AdoErrorResult(adErrInvalidArgument);
  }
  // The sign is tested first, since a negative number cast to unsigned would turn into a huge one.
  if (number < 0 || static_cast<uint64_t>(number) >= m_result->column_count()) {
    return AdoErrorResult(adErrItemNotFound);
  }
  *position = static_cast<size_t>(number);
  return S_OK;
}

HRESULT ProviderRecordset::FindColumn(const VARIANT& index, size_t* position) const {
  if (m_result == nullptr) return Closed();
  return ResolveIndex(index, position);
}

HRESULT ProviderRecordset::ValueAt(size_t position, VARIANT* pvar) {
  return Guarded([&]() -> HRESULT {
    if (pvar == nullptr) return E_POINTER;
    if (m_result == nullptr) return Closed();
    // A Field can outlive a Close and a new Open, so its position may lie past the columns of the
    // present statement.
    if (position >= m_result->column_count()) return AdoErrorResult(adErrItemNotFound);
    if (!m_cursor.has_row()) return AdoErrorResult(adErrNoCurrentRecord);
    // Read into a local, so that the caller's variant is untouched when the read fails.
    VARIANT value;
    const HRESULT read = m_result->GetValue(m_cursor.row(), position, &value);
    if (FAILED(read)) return read;
    *pvar = value;
    return S_OK;
  });
}

HRESULT ProviderRecordset::get_Collect(VARIANT Index, VARIANT* pvar) {
  if (pvar == nullptr) return E_POINTER;
  size_t position = 0;
  const HRESULT found = FindColumn(Index, &position);
  if (FAILED(found)) return found;
  return ValueAt(position, pvar);
}

HRESULT ProviderRecordset::get_Fields(Fields** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  // Each call makes a new collection with its own reference to this recordset, so the recordset
  // lives at least as long as the collection.
  Fields* fields = ProviderFields::Create(this);
  if (fields == nullptr) return E_OUTOFMEMORY;
  *ppvObject = fields;
  return S_OK;
}

HRESULT ProviderRecordset::GetColumnCount(LONG* count) {
  if (count == nullptr) return E_POINTER;
  if (m_result == nullptr) return Closed();
  *count = ClampToLong(m_result->column_count());
  return S_OK;
}

HRESULT ProviderRecordset::TypeAt(size_t position, DataTypeEnum* type) const {
  if (type == nullptr) return E_POINTER;
  if (m_result == nullptr) return Closed();
  if (position >= m_result->column_count()) return AdoErrorResult(adErrItemNotFound);
  *type = FieldTypeOf(m_result->column(position));
  return S_OK;
}

HRESULT ProviderRecordset::GetColumnName(LONG position, BSTR* name) {
  if (name == nullptr) return E_POINTER;
  if (m_result == nullptr) return Closed();
  if (position < 0 || static_cast<size_t>(position) >= m_result->column_count()) {
    return AdoErrorResult(adErrItemNotFound);
  }
  // The name is copied because the caller frees it, and because the column's own text goes away
  // with the result.
  BSTR copy = NewBstr(m_result->column(static_cast<size_t>(position)).name);
  if (copy == nullptr) return E_OUTOFMEMORY;
  *name = copy;
  return S_OK;
}

}  // namespace jetprovider
