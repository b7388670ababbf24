#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERRECORDSET_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERRECORDSET_H

// The stand-in provider's recordset object ("ADODB.Recordset"): the rows of
// one query, read-only, with a cursor that moves as ADO's does.
//
//   Open:      Source VT_BSTR (a statement, see Statement.h),
//              ActiveConnection VT_DISPATCH or VT_UNKNOWN holding an open
//              connection of this provider (adErrInvalidConnection
//              otherwise); a CursorType or LockType that is no value of its
//              enumeration fails with adErrInvalidArgument; Options are
//              accepted whatever they are. adErrObjectOpen when open already.
//              The cursor and lock it gets: see GivenCursor below.
//   Cursors:   a forward-only cursor moves only forward: MovePrevious and
//              MoveLast fail with adErrFeatureNotAvailable, RecordCount is
//              -1, and MoveFirst runs the statement again (a new run and
//              scan, Counters.h) and stands on its first row.
//              The other cursors move freely and count their rows.
//   Locks:     whatever lock it has, nothing is ever written: the recordset
//              offers no method that changes a row.
//   Moves:     adErrNoCurrentRecord when the move is not possible (see
//              Cursor.h).
//   BOF, EOF, RecordCount, CursorType, LockType, State (0 closed, 1 open).
//   Collect:   Index VT_BSTR (a column name, without regard to case) or
//              VT_I2 / VT_I4 (a position, 0 for the first); the value as
//              CellVariant.h types it. adErrNoCurrentRecord at BOF or
//              EOF, adErrItemNotFound for no such column, adErrInvalidArgument
//              for another index type, the reader's errors.
//   Fields:    the columns as Field objects (ProviderFields.h): Item takes the
//              indexes Collect takes and fails as Collect does for a column
//              it does not find; Field.Value reads as Collect does,
//              Field.Name and Field.Type describe the column.
//   Close:     lets go of the rows; adErrObjectClosed when closed already.
// Every method but State, Open and Close fails with adErrObjectClosed while
// the recordset is closed.
//
// The recordset holds the database it reads (shared ownership), so it stays
// usable after its connection closes. It also answers IJetRecordsetColumns.
#include <atomic>
#include <memory>

#include "platform/jetprovider/Cursor.h"
#include "platform/jetprovider/ProviderExtensions.h"
#include "platform/jetprovider/Query.h"

namespace jetprovider {

// The cursor and lock a recordset opened with `asked` at `location` has, as
// ADO over Jet's provider gives them:
//   lock:   adLockUnspecified is adLockReadOnly; with adUseClient
//           adLockPessimistic becomes adLockOptimistic (the client cursor
//           engine has no pessimistic lock); any other as asked.
//   cursor: with adUseClient always static. On the server a read-only lock
//           gives forward-only for adOpenForwardOnly and adOpenUnspecified,
//           keyset for adOpenKeyset, and static for adOpenStatic and
//           adOpenDynamic (Jet has no dynamic cursor); any other lock
//           gives keyset whatever was asked (Jet's only updatable cursor).
struct GivenCursor {
  CursorTypeEnum type;
  LockTypeEnum lock;
};
GivenCursor CursorGiven(CursorLocationEnum location, CursorTypeEnum asked, LockTypeEnum lock);

class ProviderRecordset final : public _Recordset, public IJetRecordsetColumns {
 public:
  // A new, closed recordset asked for `iid`: a new reference in *object.
  static HRESULT Create(REFIID iid, void** object);
  // A new recordset, open on `result` and on its first row, with a cursor of
  // `type` (adOpenForwardOnly, adOpenKeyset or adOpenStatic) and `lock`.
  static HRESULT CreateOpen(std::unique_ptr<QueryResult> result, CursorTypeEnum type,
                            LockTypeEnum lock, _Recordset** out);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // _Recordset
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
  HRESULT STDMETHODCALLTYPE get_Fields(Fields** ppvObject) override;
  HRESULT STDMETHODCALLTYPE get_CursorType(CursorTypeEnum* plCursorType) override;
  HRESULT STDMETHODCALLTYPE get_LockType(LockTypeEnum* plLockType) override;
  HRESULT STDMETHODCALLTYPE get_CursorLocation(CursorLocationEnum* plCursorLoc) override;
  HRESULT STDMETHODCALLTYPE put_CursorLocation(CursorLocationEnum lCursorLoc) override;

  // For the Fields collection: the position of the column `index` names
  // (adErrObjectClosed, adErrItemNotFound, adErrInvalidArgument), and the
  // value of the column at `position` in the current row, as get_Collect.
  HRESULT FindColumn(const VARIANT& index, size_t* position) const;
  HRESULT ValueAt(size_t position, VARIANT* pvar);
  // The ADO type of the column at `position` (CellVariant.h);
  // adErrObjectClosed, adErrItemNotFound.
  HRESULT TypeAt(size_t position, DataTypeEnum* type) const;

  // IJetRecordsetColumns
  HRESULT STDMETHODCALLTYPE GetColumnCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE GetColumnName(LONG position, BSTR* name) override;

 private:
  ProviderRecordset() = default;
  ~ProviderRecordset() = default;
  void Attach(std::unique_ptr<QueryResult> result, GivenCursor given);
  bool ForwardOnly() const { return m_cursorType == adOpenForwardOnly; }
  HRESULT Move(bool (RowCursor::*move)());
  HRESULT ResolveIndex(const VARIANT& index, size_t* position) const;

  std::atomic<ULONG> m_references{1};
  std::unique_ptr<QueryResult> m_result;  // null while closed
  RowCursor m_cursor;
  CursorTypeEnum m_cursorType = adOpenForwardOnly;
  LockTypeEnum m_lockType = adLockReadOnly;
  CursorLocationEnum m_location = adUseServer;
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERRECORDSET_H
