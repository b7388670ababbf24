#ifndef MAILMIGRATE_PLATFORM_POSIX_ADODB_FIELDS_H
#define MAILMIGRATE_PLATFORM_POSIX_ADODB_FIELDS_H

// The stand-in provider's Fields collection and Field objects of one
// recordset. Each holds a reference to its recordset, so it stays usable as
// long as it lives; a Field reads the recordset's current row at every
// get_Value, with the errors of Recordset.Collect (adodb_recordset.h).
#include <atomic>
#include <cstddef>

#include "platform/posix/ado_posix.h"

namespace jetprovider {

class AdoRecordset;

class AdoFields final : public Fields {
 public:
  // A new collection over `recordset` (which gains a reference).
  static Fields* Create(AdoRecordset* recordset);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_Count(LONG* c) override;
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, Field** ppvObject) override;

 private:
  explicit AdoFields(AdoRecordset* recordset);
  ~AdoFields();

  std::atomic<ULONG> m_references{1};
  AdoRecordset* m_recordset;
};

class AdoField final : public Field {
 public:
  // A new field for column `position` of `recordset` (which gains a reference).
  static Field* Create(AdoRecordset* recordset, size_t position);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pvar) override;

 private:
  AdoField(AdoRecordset* recordset, size_t position);
  ~AdoField();

  std::atomic<ULONG> m_references{1};
  AdoRecordset* m_recordset;
  size_t m_position;
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_POSIX_ADODB_FIELDS_H
