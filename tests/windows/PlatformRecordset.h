#ifndef MAILMIGRATE_TESTS_WINDOWS_PLATFORMRECORDSET_H
#define MAILMIGRATE_TESTS_WINDOWS_PLATFORMRECORDSET_H

// Recordsets of the system's own ADO, made in memory (no provider needed),
// and probes of a COM object's state for the tests of the ADO layer.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ado.h"

namespace platform_ado {

// The "missing argument" VARIANT of optional ADO parameters.
inline VARIANT Missing() {
  VARIANT missing;
  VariantInit(&missing);
  V_VT(&missing) = VT_ERROR;
  V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
  return missing;
}

inline void Check(HRESULT result, const char* what) {
  if (FAILED(result)) {
    throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
  }
}

// An open, static recordset created with ADODB.Recordset holding one integer
// column f_id with `ids`, one row each, the cursor on the first row. Throws
// when the platform refuses a step.
inline _RecordsetPtr MakeIdRecordset(const std::vector<int32_t>& ids) {
  _RecordsetPtr recordset;
  Check(recordset.CreateInstance("ADODB.Recordset", nullptr, CLSCTX_ALL), "ADODB.Recordset");
  Fields* fields = nullptr;
  Check(recordset->get_Fields(&fields), "Recordset.Fields");
  const VARIANT missing = Missing();
  HRESULT appended = fields->Append(_bstr_t("f_id"), adInteger, 0, adFldUnspecified, missing);
  Check(appended, "Fields.Append");
  Check(recordset->Open(missing, missing, adOpenStatic, adLockOptimistic, adCmdUnspecified),
        "Recordset.Open");
  // All rows first, then their values: the order every ADO accepts.
  for (size_t row = 0; row < ids.size(); ++row) {
    Check(recordset->AddNew(missing, missing), "Recordset.AddNew");
  }
  if (!ids.empty()) Check(recordset->MoveFirst(), "Recordset.MoveFirst");
  for (int32_t id : ids) {
    VARIANT index;
    VariantInit(&index);
    V_VT(&index) = VT_I4;
    V_I4(&index) = 0;
    Field* field = nullptr;
    Check(fields->get_Item(index, &field), "Fields.Item");
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = id;
    HRESULT stored = field->put_Value(value);
    field->Release();
    Check(stored, "Field.Value");
    Check(recordset->MoveNext(), "Recordset.MoveNext");
  }
  if (!ids.empty()) Check(recordset->MoveFirst(), "Recordset.MoveFirst");
  fields->Release();
  return recordset;
}

// The f_id of the current row, read through the Fields collection.
inline int32_t CurrentId(_Recordset* recordset) {
  Fields* fields = nullptr;
  Check(recordset->get_Fields(&fields), "Recordset.Fields");
  VARIANT index;
  VariantInit(&index);
  V_VT(&index) = VT_I4;
  V_I4(&index) = 0;
  Field* field = nullptr;
  HRESULT found = fields->get_Item(index, &field);
  fields->Release();
  Check(found, "Fields.Item");
  VARIANT value;
  VariantInit(&value);
  HRESULT read = field->get_Value(&value);
  field->Release();
  Check(read, "Field.Value");
  const int32_t id = V_VT(&value) == VT_I4 ? V_I4(&value) : -1;
  VariantClear(&value);
  return id;
}

// The object's reference count as its AddRef and Release report it.
inline ULONG ReferenceCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Recordset.State: 0 closed, 1 open; -1 when it cannot be read.
inline LONG State(_Recordset* recordset) {
  LONG state = -1;
  if (FAILED(recordset->get_State(&state))) return -1;
  return state;
}

}  // namespace platform_ado

#endif  // MAILMIGRATE_TESTS_WINDOWS_PLATFORMRECORDSET_H
