#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERFIELDS_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERFIELDS_H

// The stand-in provider's Fields collection and Field objects of one
// recordset. Each holds a reference to its recordset, so it stays usable as
// long as it lives; a Field reads the recordset's current row at every
// get_Value, with the errors of Recordset.Collect (ProviderRecordset.h); its
// Name and Type fail with adErrObjectClosed once the recordset is closed.
#include <atomic>
#include <cstddef>

#include "platform/jetprovider/AdoInterfaces.h"

namespace jetprovider {

class ProviderRecordset;

class ProviderFields final : public Fields {
 public:
  // A new collection over `recordset` (which gains a reference).
  static Fields* Create(ProviderRecordset* recordset);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_Count(LONG* c) override;
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, Field** ppvObject) override;

 private:
  explicit ProviderFields(ProviderRecordset* recordset);
  ~ProviderFields();

  std::atomic<ULONG> m_references{1};
  ProviderRecordset* m_recordset;
};

class ProviderField final : public Field {
 public:
  // A new field for column `position` of `recordset` (which gains a reference).
  static Field* Create(ProviderRecordset* recordset, size_t position);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pvar) override;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* pbstr) override;
  HRESULT STDMETHODCALLTYPE get_Type(DataTypeEnum* pDataType) override;

 private:
  ProviderField(ProviderRecordset* recordset, size_t position);
  ~ProviderField();

  std::atomic<ULONG> m_references{1};
  ProviderRecordset* m_recordset;
  size_t m_position;
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERFIELDS_H
