#ifndef MAILMIGRATE_DB_ADOCONNECTION_H
#define MAILMIGRATE_DB_ADOCONNECTION_H

#include "db/DbConnection.h"
#include "platform/ado.h"
#include "support/CriticalSection.h"

// The database connection over an ADO connection object ("ADODB.Connection")
// and the Jet OLE DB 4.0 provider.
//
// States: empty (no ADO object), closed (an object that is not open: after a
// failed Connection.Open or after Close) and open. At most one ADO object is
// held; Open replaces it. The object is handed to nobody except as the
// ActiveConnection of Recordset.Open, with a reference of its own.
//
// Sharing: the database is opened read only and denying writers (Mode
// adModeRead | adModeShareDenyWrite): Open fails, at once, while another
// program has the file open for writing, and no program can open it for
// writing while the connection holds it.
//
// Cursors: Execute's results come from ADO's client cursor engine (the
// connection's CursorLocation is adUseClient), a static cursor that the row
// count and the MoveFirst after it walk without running the statement again.
// OpenRecordset's recordsets run on the server, fetching rows as they are
// visited: asked for as dynamic with optimistic locking. OpenReadOnlyRecordset
// asks for exactly what its cursor names, with adLockReadOnly: kForwardOnly
// as a forward-only cursor on the server, kStatic as a static cursor of the
// client cursor engine, whatever the connection's CursorLocation.
//
// COM: the constructor enters a single-threaded apartment on the calling
// thread and the destructor leaves it (only when entering succeeded);
// construct, use and destroy the connection on one thread.
//
// Locking: the connection's own operations take its lock (through the virtual
// Lock and Unlock) around their ADO connection and recordset-opening calls;
// the lock is re-entrant, so a user holding it may call any operation.
class CAdoConnection : public CDbConnection {
 public:
  CAdoConnection();
  ~CAdoConnection() override;
  CAdoConnection(const CAdoConnection&) = delete;
  CAdoConnection& operator=(const CAdoConnection&) = delete;

  // Closes an open connection, creates a new ADO connection object and opens
  // the Jet database at `dataSource` with `password`. False when the object
  // cannot be created (nothing held then), when the connection string would be
  // longer than kMaxConnectionStringLength, or when setting the Mode or
  // Connection.Open fails (the file held by a writer among the causes; a
  // closed object is held then).
  bool Open(const char* dataSource, const char* password) override;
  // Cancels pending work of a busy connection and closes it; the ADO object
  // stays held. Does nothing on a connection that is not open.
  void Close() override;
  bool IsOpen() override;
  // See CDbConnection. A row count that cannot be completed (a cursor step
  // failing before the end of the data) makes the result 0, and nothing is
  // handed over.
  int32_t Execute(const char* statement, CAdoRecordset* recipient) override;
  bool OpenRecordset(CAdoRecordset& recipient, const char* statement) override;
  bool OpenReadOnlyRecordset(CAdoRecordset& recipient, const char* statement,
                             ReadCursor cursor) override;
  // A failure before ADO was called gives E_INVALIDARG for a connection
  // string that cannot be built and adErrObjectClosed for a statement on a
  // connection that is not open.
  HRESULT LastResult() const override { return m_lastResult; }
  void Lock() override;
  void Unlock() override;

 private:
  // Opens a new ADO recordset on `statement` over the connection with the
  // given cursor and lock, and hands it to `recipient`.
  bool OpenWithCursor(CAdoRecordset& recipient, const char* statement, CursorLocationEnum location,
                      CursorTypeEnum type, LockTypeEnum locking);

  _ConnectionPtr m_connection;
  CCriticalSection m_lock;
  bool m_leaveApartment = false;  // CoInitialize succeeded and is to be balanced
  HRESULT m_lastResult = S_OK;
};

#endif  // MAILMIGRATE_DB_ADOCONNECTION_H
