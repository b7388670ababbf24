#include "platform/posix/adodb_fields.h"

#include <new>

#include "platform/posix/adodb_guard.h"
#include "platform/posix/adodb_recordset.h"

namespace jetprovider {

namespace {

// QueryInterface of an object answering IUnknown, IDispatch and `own`.
template <typename Interface>
HRESULT Answer(Interface* self, REFIID own, REFIID iid, void** object) {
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

Fields* AdoFields::Create(AdoRecordset* recordset) {
  return new (std::nothrow) AdoFields(recordset);
}

AdoFields::AdoFields(AdoRecordset* recordset) : m_recordset(recordset) { m_recordset->AddRef(); }

AdoFields::~AdoFields() { m_recordset->Release(); }

HRESULT AdoFields::QueryInterface(REFIID iid, void** object) {
  return Answer(this, IID_Fields, iid, object);
}

ULONG AdoFields::AddRef() { return ++m_references; }

ULONG AdoFields::Release() {
  const ULONG remaining = --m_references;
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT AdoFields::get_Count(LONG* c) {
  if (c == nullptr) return E_POINTER;
  return m_recordset->GetColumnCount(c);
}

HRESULT AdoFields::get_Item(VARIANT Index, Field** ppvObject) {
  return Guarded([&]() -> HRESULT {
    if (ppvObject == nullptr) return E_POINTER;
    size_t position = 0;
    const HRESULT found = m_recordset->FindColumn(Index, &position);
    if (FAILED(found)) return found;
    Field* field = AdoField::Create(m_recordset, position);
    if (field == nullptr) return E_OUTOFMEMORY;
    *ppvObject = field;
    return S_OK;
  });
}

Field* AdoField::Create(AdoRecordset* recordset, size_t position) {
  return new (std::nothrow) AdoField(recordset, position);
}

AdoField::AdoField(AdoRecordset* recordset, size_t position)
    : m_recordset(recordset), m_position(position) {
  m_recordset->AddRef();
}

AdoField::~AdoField() { m_recordset->Release(); }

HRESULT AdoField::QueryInterface(REFIID iid, void** object) {
  return Answer(this, IID_Field, iid, object);
}

ULONG AdoField::AddRef() { return ++m_references; }

ULONG AdoField::Release() {
  const ULONG remaining = --m_references;
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT AdoField::get_Value(VARIANT* pvar) { return m_recordset->ValueAt(m_position, pvar); }

}  // namespace jetprovider
