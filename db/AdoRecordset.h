#ifndef MAILMIGRATE_DB_ADORECORDSET_H
#define MAILMIGRATE_DB_ADORECORDSET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ado.h"

// Holds one ADO recordset and gives cursor moves, end tests, the record count
// and field values over it, never throwing: every platform failure shows as
// false (0 for GetRecordCount). An empty holder answers the same way without
// any platform call.
//
// Ownership: the holder keeps at most one reference of its own. Attach,
// Detach and replacement never close a recordset; the destructor closes the
// recordset it holds (when it is open), whatever other references exist, and
// releases it. To pass a recordset on: Get here, Attach there, Detach here.
// No operation takes a lock; one thread uses a holder at a time.
//
// Field objects: a column read through Fields.Item once is read again through
// the same Field object, which ADO binds to its recordset and which reads the
// current row at each Value. The holder keeps those it found (and the Fields
// collection) until the statement may have changed: Attach, Detach and
// MoveFirst (which runs a forward-only statement again) let go of them, as
// does the destructor; a recordset closed and opened again through a
// reference from Get must be attached again.
class CAdoRecordset {
 public:
  CAdoRecordset() = default;
  CAdoRecordset(const CAdoRecordset&) = delete;
  CAdoRecordset& operator=(const CAdoRecordset&) = delete;

  // Holds `recordset` (null empties the holder) with a reference of its own;
  // the reference held before is released without closing its recordset.
  virtual void Attach(_RecordsetPtr recordset);
  // Releases the held reference without closing; the holder is then empty.
  virtual void Detach();
  // A new reference to the held recordset; null when empty.
  virtual _RecordsetPtr Get();

  virtual bool MoveFirst();
  virtual bool MoveLast();
  virtual bool MoveNext();
  virtual bool MovePrevious();
  // True when the cursor stands before the first row. False also when empty
  // or when the platform call fails: false does not prove a row is there.
  virtual bool IsBOF();
  // True when the cursor stands after the last row; false as for IsBOF.
  virtual bool IsEOF();
  // The count the recordset reports, unchanged (negative included).
  virtual int32_t GetRecordCount();

  // Copies the value of the named column of the current row (read through
  // the recordset's Fields collection: Fields.Item, then Field.Value) into `value`
  // (initialised by the caller; its old content is released first), with the
  // type the recordset gave it: a NULL column arrives as VT_NULL. The name is
  // in the ANSI code page; null names the empty string. On failure `value` is
  // untouched, except when only the release of the temporaries fails.
  virtual bool GetFieldValue(VARIANT* value, const char* name);
  // The same for the column at `position`, 0 for the first of the query.
  virtual bool GetFieldValue(VARIANT* value, int32_t position);

  // Names the columns `names[0]` .. `names[count - 1]` (in the ANSI code
  // page; copied) for GetBoundFieldValue; replaces the names bound before.
  // Each is looked up by name once, at its first read (again after a
  // MoveFirst), not at every read.
  // False, with nothing bound, when out of memory.
  virtual bool BindFields(const char* const* names, size_t count);
  // GetFieldValue(value, names[bound]) of the last BindFields, with the same
  // value, the same failures and the same LastResult; E_INVALIDARG when
  // `bound` names no bound column. A failed lookup is not kept: the next read
  // looks again.
  virtual bool GetBoundFieldValue(VARIANT* value, size_t bound);

  // The HRESULT with which the most recent failing call failed (E_POINTER
  // for a call on an empty holder); S_OK while none failed. Tells why a
  // call failed, never whether it did.
  HRESULT LastResult() const { return m_lastResult; }

  virtual ~CAdoRecordset();

 private:
  // Fetches by `index` into `value`; clears the index.
  bool FetchInto(VARIANT* value, VARIANT* index);
  // Reads `field` into `value` (left as it is on failure).
  bool ReadInto(VARIANT* value, Field* field);
  // The Field for `index` (a new reference in *field), through the kept
  // Fields collection; S_OK, or the failure.
  HRESULT FindField(VARIANT* index, Field** field);
  // Lets go of every kept Field and of the Fields collection.
  void ForgetFields();

  // Found fields are kept for positions below this.
  static constexpr int32_t kKeptPositions = 64;

  // Records `result` as the last failure; false.
  bool Failed(HRESULT result) {
    m_lastResult = result;
    return false;
  }

  _RecordsetPtr m_recordset;
  HRESULT m_lastResult = S_OK;
  Fields* m_fields = nullptr;             // a reference of its own, or null
  std::vector<Field*> m_positionFields;   // by position; null until found
  std::vector<std::string> m_boundNames;  // of BindFields
  std::vector<Field*> m_boundFields;      // by bound column; null until found
};

#endif  // MAILMIGRATE_DB_ADORECORDSET_H
