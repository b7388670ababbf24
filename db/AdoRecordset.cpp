#include "db/AdoRecordset.h"

#include <new>
#include <utility>

#include "db/Bstr.h"
#include "db/ComResult.h"
#include "db/ScopedVariant.h"

void CAdoRecordset::Attach(_RecordsetPtr recordset) {
  ForgetFields();
  // Assignment adds a reference to the new one before it releases the old
  // one, so attaching the recordset already held changes nothing.
  m_recordset = std::move(recordset);
}

void CAdoRecordset::Detach() {
  ForgetFields();
  if (m_recordset) m_recordset.Release();
}

_RecordsetPtr CAdoRecordset::Get() { return m_recordset; }

bool CAdoRecordset::MoveFirst() {
  if (!m_recordset) return Failed(E_POINTER);
  ForgetFields();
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
  if (position < 0 || position >= kKeptPositions) return FetchInto(value, index.Get());
  const size_t slot = static_cast<size_t>(position);
  try {
    if (m_positionFields.size() <= slot) m_positionFields.resize(slot + 1, nullptr);
  } catch (const std::bad_alloc&) {
    return Failed(E_OUTOFMEMORY);
  }
  if (m_positionFields[slot] == nullptr) {
    const HRESULT found = FindField(index.Get(), &m_positionFields[slot]);
    if (FAILED(found)) return Failed(found);
  }
  return ReadInto(value, m_positionFields[slot]);
}

bool CAdoRecordset::BindFields(const char* const* names, size_t count) {
  for (Field*& field : m_boundFields) {
    if (field != nullptr) field->Release();
  }
  m_boundFields.clear();
  m_boundNames.clear();
  try {
    m_boundNames.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      m_boundNames.emplace_back(names[i] == nullptr ? "" : names[i]);
    }
    m_boundFields.assign(count, nullptr);
    return true;
  } catch (const std::bad_alloc&) {
    m_boundNames.clear();
    m_boundFields.clear();
    return false;
  }
}

bool CAdoRecordset::GetBoundFieldValue(VARIANT* value, size_t bound) {
  if (!m_recordset || value == nullptr) return Failed(E_POINTER);
  if (bound >= m_boundFields.size()) return Failed(E_INVALIDARG);
  if (m_boundFields[bound] == nullptr) {
    CBstr text;
    const HRESULT converted = text.FromAnsi(m_boundNames[bound].c_str());
    if (FAILED(converted)) return Failed(converted);
    CScopedVariant index;
    V_VT(index.Get()) = VT_BSTR;
    V_BSTR(index.Get()) = text.Detach();
    const HRESULT found = FindField(index.Get(), &m_boundFields[bound]);
    if (FAILED(found)) return Failed(found);
  }
  return ReadInto(value, m_boundFields[bound]);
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
  // Hands the reference over to the caller.
  Interface* Detach() {
    Interface* object = m_object;
    m_object = nullptr;
    return object;
  }
  Interface* operator->() const { return m_object; }

 private:
  Interface* m_object = nullptr;
};

}  // namespace

bool CAdoRecordset::FetchInto(VARIANT* value, VARIANT* index) {
  Field* field = nullptr;
  const HRESULT found = FindField(index, &field);
  if (FAILED(found)) return Failed(found);
  const bool read = ReadInto(value, field);
  field->Release();
  if (!read) return false;
  const HRESULT cleared = VariantClear(index);
  return FAILED(cleared) ? Failed(cleared) : true;
}

HRESULT CAdoRecordset::FindField(VARIANT* index, Field** field) {
  *field = nullptr;
  try {
    // Through the Fields collection, which every ADO implements (Collect is
    // missing from some).
    if (m_fields == nullptr) {
      CReleased<Fields> fields;
      CheckResult(m_recordset->get_Fields(fields.Out()));
      if (fields.IsNull()) _com_issue_error(E_POINTER);
      m_fields = fields.Detach();
    }
    CReleased<Field> found;
    CheckResult(m_fields->get_Item(*index, found.Out()));
    if (found.IsNull()) _com_issue_error(E_POINTER);
    *field = found.Detach();
    return S_OK;
  } catch (const _com_error& error) {
    return error.Error();
  }
}

bool CAdoRecordset::ReadInto(VARIANT* value, Field* field) {
  // On every failure path the fetched value is cleared, `value` untouched.
  try {
    CScopedVariant fetched;
    CheckResult(field->get_Value(fetched.Get()));
    // Value gives the caller a copy of its own: it is handed on as it is,
    // not copied again (a message's source may be megabytes).
    CheckResult(VariantClear(value));
    *value = fetched.Detach();
    return true;
  } catch (const _com_error& error) {
    return Failed(error.Error());
  }
}

void CAdoRecordset::ForgetFields() {
  for (Field*& field : m_positionFields) {
    if (field != nullptr) field->Release();
    field = nullptr;
  }
  for (Field*& field : m_boundFields) {
    if (field != nullptr) field->Release();
    field = nullptr;
  }
  if (m_fields != nullptr) m_fields->Release();
  m_fields = nullptr;
}

CAdoRecordset::~CAdoRecordset() {
  ForgetFields();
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
