// VARIANT initialisation, deep copy and release for the types the library
// and the database provider exchange.
#include <cstring>

#include "platform/posix/com/Variant.h"

namespace {

// Types whose whole value sits in the VARIANT itself.
bool IsPlainValue(VARTYPE type) {
  switch (type) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_ERROR:
    case VT_BOOL:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsByteArray(VARTYPE type) { return type == (VT_ARRAY | VT_UI1) || type == (VT_ARRAY | VT_I1); }

// With VT_BYREF set the base type is not checked: the VARIANT only points at a value it does not
// own, so clearing and copying need not know what that is.
bool IsKnownType(VARTYPE type) {
  return (type & VT_BYREF) != 0 || IsPlainValue(type) || type == VT_BSTR || type == VT_DISPATCH ||
         type == VT_UNKNOWN || IsByteArray(type);
}

}  // namespace

void VariantInit(VARIANT* value) {
  if (value == nullptr) return;
  value->vt = VT_EMPTY;
  value->wReserved1 = 0;
  value->wReserved2 = 0;
  value->wReserved3 = 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  const VARTYPE type = value->vt;
  if (!IsKnownType(type)) return DISP_E_BADVARTYPE;
  if ((type & VT_BYREF) == 0) {
    if (type == VT_BSTR) {
      SysFreeString(value->bstrVal);
    } else if (type == VT_DISPATCH || type == VT_UNKNOWN) {
      // Both interface types go through punkVal, since the pointers share the union and IDispatch
      // derives from IUnknown.
      if (value->punkVal != nullptr) value->punkVal->Release();
    } else if (IsByteArray(type)) {
      HRESULT result = SafeArrayDestroy(value->parray);
      // Returning before VariantInit keeps the tag and the array pointer, so the clear can be
      // repeated once the array is unlocked.
      if (FAILED(result)) return result;
    }
  }
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
  if (target == nullptr || source == nullptr) return E_INVALIDARG;
  if (target == source) return S_OK;
  const VARTYPE type = source->vt;
  if (!IsKnownType(type)) return DISP_E_BADVARTYPE;
  HRESULT result = VariantClear(target);
  if (FAILED(result)) return result;

  // The new value is built in a local and stored only when complete. If a duplication fails,
  // `target` stays VT_EMPTY from the clear above and never holds a pointer owned by `source`.
  VARIANT copy;
  // Copies the reserved words as well, because a DECIMAL keeps its scale, sign and high 32 bits
  // there.
  std::memcpy(&copy, source, sizeof(VARIANT));
  if ((type & VT_BYREF) == 0) {
    if (type == VT_BSTR) {
      if (source->bstrVal != nullptr) {
        // Passing the stored length keeps null characters inside the string. A null BSTR skips
        // this and stays null, so a null result here can only mean a failed allocation.
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
      }
    } else if (type == VT_DISPATCH || type == VT_UNKNOWN) {
      if (copy.punkVal != nullptr) copy.punkVal->AddRef();
    } else if (IsByteArray(type)) {
      result = SafeArrayCopy(source->parray, &copy.parray);
      if (FAILED(result)) return result;
    }
  }
  std::memcpy(target, &copy, sizeof(VARIANT));
  return S_OK;
}
