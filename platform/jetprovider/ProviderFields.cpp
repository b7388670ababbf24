/*
 * Gives column access over a recordset through two small reference-counted COM objects. The
 * collection turns a name or number into a column position and makes a new field for it; the field
 * keeps that position and asks the recordset again at each call. Neither object caches column
 * data, so the recordset's own checks decide what a closed or reopened recordset answers.
 */
#include "platform/jetprovider/ProviderFields.h"

#include <cstdint>
#include <new>

#include "platform/jetprovider/Guarded.h"
#include "platform/jetprovider/ProviderRecordset.h"

namespace jetprovider {

namespace {

// QueryInterface of an object answering IUnknown, IDispatch and `own`.
template <typename Interface>
HRESULT Answer(Interface* self, REFIID own, REFIID iid, void** object) {
  // A refused interface sets the out pointer to null, so a caller never reads a stale one.
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == own) {
    *object = self;
    self->AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

}  // namespace

Fields* ProviderFields::Create(ProviderRecordset* recordset) {
  return new (std::nothrow) ProviderFields(recordset);
}

ProviderFields::ProviderFields(ProviderRecordset* recordset) : m_recordset(recordset) {
  // Paired with the Release in the destructor; without it the recordset could be deleted while the
  // collection still points at it.
  m_recordset->AddRef();
}

ProviderFields::~ProviderFields() { m_recordset->Release(); }

HRESULT ProviderFields::QueryInterface(REFIID iid, void** object) {
  return Answer(this, IID_Fields, iid, object);
}

ULONG ProviderFields::AddRef() { return ++m_references; }

ULONG ProviderFields::Release() {
  const ULONG remaining = --m_references;
  // The count is kept in a local because no member may be read after the delete.
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT ProviderFields::get_Count(LONG* c) {
  if (c == nullptr) return E_POINTER;
  return m_recordset->GetColumnCount(c);
}

HRESULT ProviderFields::get_Item(VARIANT Index, Field** ppvObject) {
  return Guarded([&]() -> HRESULT {
    if (ppvObject == nullptr) return E_POINTER;
    size_t position = 0;
    // The position is settled here, once: a field got by name stays bound to that position, even
    // if the recordset is later opened on another statement.
    const HRESULT found = m_recordset->FindColumn(Index, &position);
    if (FAILED(found)) return found;
    // The new field starts with a count of one, which becomes the caller's reference, so no AddRef
    // follows.
    Field* field = ProviderField::Create(m_recordset, position);
    if (field == nullptr) return E_OUTOFMEMORY;
    *ppvObject = field;
    return S_OK;
  });
}

Field* ProviderField::Create(ProviderRecordset* recordset, size_t position) {
  return new (std::nothrow) ProviderField(recordset, position);
}

ProviderField::ProviderField(ProviderRecordset* recordset, size_t position)
    : m_recordset(recordset), m_position(position) {
  m_recordset->AddRef();
}

ProviderField::~ProviderField() { m_recordset->Release(); }

HRESULT ProviderField::QueryInterface(REFIID iid, void** object) {
  return Answer(this, IID_Field, iid, object);
}

ULONG ProviderField::AddRef() { return ++m_references; }

ULONG ProviderField::Release() {
  const ULONG remaining = --m_references;
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT ProviderField::get_Value(VARIANT* pvar) { return m_recordset->ValueAt(m_position, pvar); }

HRESULT ProviderField::get_Name(BSTR* pbstr) {
  // GetColumnName takes a LONG, so a position above INT32_MAX is refused before the cast could
  // change its value.
  if (m_position > static_cast<size_t>(INT32_MAX)) return AdoErrorResult(adErrItemNotFound);
  return m_recordset->GetColumnName(static_cast<LONG>(m_position), pbstr);
}

HRESULT ProviderField::get_Type(DataTypeEnum* pDataType) {
  return m_recordset->TypeAt(m_position, pDataType);
}

}  // namespace jetprovider
