#ifndef MAILMIGRATE_DB_DBCONNECTION_H
#define MAILMIGRATE_DB_DBCONNECTION_H

#include <cstdint>

#include "platform/com.h"

class CAdoRecordset;

// A database connection: opens a database from a data source and a password,
// runs statements and hands their results over in a CAdoRecordset, opens
// updatable recordsets and read-only ones, and offers a re-entrant lock.
//
// No operation throws; failures show only in the results (false, or 0 from
// Execute). Close may be called any number of times; every operation is safe
// on a connection that never opened. A data source is a path in UTF-8 (as
// support/FileSystem.h holds paths); every other string is in the ANSI code
// page.
class CDbConnection {
 public:
  // The cursor of a read-only recordset, and what its user may do with it.
  enum class ReadCursor {
    // One pass: rows are fetched as they are visited. Only MoveNext, the
    // end tests and field values may be relied on; MoveFirst may run the
    // statement again, MovePrevious and MoveLast may fail, and the record
    // count may be -1.
    kForwardOnly,
    // A copy of the whole result taken when the recordset opens: every move
    // and the record count work without running the statement again.
    kStatic,
  };

  // True when the database at `dataSource` is open with `password`.
  virtual bool Open(const char* dataSource, const char* password) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  // Runs `statement`. For a statement starting with "SELECT" (any case) the
  // result is its number of rows, otherwise the number of records affected;
  // 0 on failure. When `recipient` is not null and the statement ran, the
  // result's recordset is handed to it (after a SELECT positioned at its end);
  // on failure the recipient is untouched.
  virtual int32_t Execute(const char* statement, CAdoRecordset* recipient) = 0;
  // Opens an updatable recordset on `statement` and hands it to `recipient`;
  // on failure the recipient is untouched.
  virtual bool OpenRecordset(CAdoRecordset& recipient, const char* statement) = 0;
  // Opens a read-only recordset on `statement` with `cursor`, standing on
  // its first row (at its end when it has none), and hands it to
  // `recipient`; on failure the recipient is untouched.
  virtual bool OpenReadOnlyRecordset(CAdoRecordset& recipient, const char* statement,
                                     ReadCursor cursor) = 0;
  // The HRESULT with which the most recent Open, Execute, OpenRecordset or
  // OpenReadOnlyRecordset failed, as the platform gave it (the system's Jet
  // gives E_FAIL for most failures); S_OK when the most recent of them
  // succeeded. Tells why a call failed, never whether it did.
  virtual HRESULT LastResult() const { return S_OK; }
  // The connection's lock: re-entrant; each Lock matched by one Unlock on the
  // same thread.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

  virtual ~CDbConnection() = default;
};

#endif  // MAILMIGRATE_DB_DBCONNECTION_H
