#include "db/AdoRecordset.h"

#include <utility>

#include "db/Bstr.h"
#include "db/ComResult.h"
#include "db/ScopedVariant.h"

void CAdoRecordset::Attach(_RecordsetPtr recordset) {
  // Assignment adds a reference to the new one before it releases the old
  // one, so attaching the recordset already held changes nothing.
  m_recordset = std::move(recordset);
}

void CAdoRecordset::Detach() {
  if (m_recordset) m_recordset.Release();
}

_RecordsetPtr CAdoRecordset::Get() { return m_recordset; }

bool CAdoRecordset::MoveFirst() {
  if (!m_recordset) return Failed(E_POINTER);
  try {
    CheckResult(m_recordset->MoveFirst());
    return true;
  } catch (const _com_error& error) {
    return Failed(error.Error());
  }
}

bool CAdoRecordset::MoveLast() {
  if (!m_recordset) return Failed(E_POINTER);
  try {
    CheckResult(m_recordset->MoveLast());
    return true;
  } catch (const _com_error& error) {
    return Failed(error.Error());
  }
}

bool CAdoRecordset::MoveNext() {
  if (!m_recordset) return Failed(E_POINTER);
  try {
    CheckResult(m_recordset->MoveNext());
    return true;
  } catch (const _com_error& error) {
    return Failed(error.Error());
  }
}

bool CAdoRecordset::MovePrevious() {
  if (!m_recordset) return Failed(E_POINTER);
  try {
    CheckResult(m_recordset->MovePrevious());
    return true;
  } catch (const _com_error& error) {
    return Failed(error.Error());
  }
}

bool CAdoRecordset::IsBOF() {
  if (!m_recordset) return Failed(E_POINTER);
  try {
    VARIANT_BOOL atStart = VARIANT_FALSE;
    CheckResult(m_recordset->get_BOF(&atStart));
    return atStart != VARIANT_FALSE;
  } catch (const _com_error& error) {
    return Failed(error.Error());
  }
}

bool CAdoRecordset::IsEOF() {
  if (!m_recordset) return Failed(E_POINTER);
  try {
    VARIANT_BOOL atEnd = VARIANT_FALSE;
    CheckResult(m_recordset->get_EOF(&atEnd));
    return atEnd != VARIANT_FALSE;
  } catch (const _com_error& error) {
    return Failed(error.Error());
  }
}

int32_t CAdoRecordset::GetRecordCount() {
  if (!m_recordset) return 0;
  try {
    ADO_LONGPTR count = 0;
    CheckResult(m_recordset->get_RecordCount(&count));
    return static_cast<int32_t>(count);
  } catch (const _com_error&) {
    return 0;
  }
}

bool CAdoRecordset::GetFieldValue(VARIANT* value, const char* name) {
  if (!m_recordset || value == nullptr) return Failed(E_POINTER);
  CBstr text;
  const HRESULT converted = text.FromAnsi(name);
  if (FAILED(converted)) return Failed(converted);
  CScopedVariant index;
  V_VT(index.Get()) = VT_BSTR;
  V_BSTR(index.Get()) = text.Detach();
  return FetchInto(value, index.Get());
}

bool CAdoRecordset::GetFieldValue(VARIANT* value, int32_t position) {
  if (!m_recordset || value == nullptr) return Failed(E_POINTER);
  CScopedVariant index;
  V_VT(index.Get()) = VT_I4;
  V_I4(index.Get()) = position;
  return FetchInto(value, index.Get());
}

namespace {

// Releases one interface reference when the scope ends.
template <typename Interface>
class CReleased {
 public:
  CReleased() = default;
  ~CReleased() {
    if (m_object != nullptr) m_object->Release();
  }
  CReleased(const CReleased&) = delete;
  CReleased& operator=(const CReleased&) = delete;

  Interface** Out() { return &m_object; }
  bool IsNull() const { return m_object == nullptr; }
  Interface* operator->() const { return m_object; }

 private:
  Interface* m_object = nullptr;
};

}  // namespace

bool CAdoRecordset::FetchInto(VARIANT* value, VARIANT* index) {
  // On every failure path the fetched value is cleared first, then (by the
  // caller's holder) the index.
  try {
    // Through the Fields collection, which every ADO implements (Collect is
    // missing from some).
    CScopedVariant fetched;
    CReleased<Fields> fields;
    CheckResult(m_recordset->get_Fields(fields.Out()));
    if (fields.IsNull()) _com_issue_error(E_POINTER);
    CReleased<Field> field;
    CheckResult(fields->get_Item(*index, field.Out()));
    if (field.IsNull()) _com_issue_error(E_POINTER);
    CheckResult(field->get_Value(fetched.Get()));
    // Value gives the caller a copy of its own: it is handed on as it is,
    // not copied again (a message's source may be megabytes).
    CheckResult(VariantClear(value));
    *value = fetched.Detach();
    CheckResult(VariantClear(index));
    return true;
  } catch (const _com_error& error) {
    return Failed(error.Error());
  }
}

CAdoRecordset::~CAdoRecordset() {
  if (!m_recordset) return;
  try {
    LONG state = adStateClosed;
    CheckResult(m_recordset->get_State(&state));
    if (state >= adStateOpen) CheckResult(m_recordset->Close());
    m_recordset.Release();
  } catch (...) {
    // The member releases the reference when it is destroyed.
  }
}
