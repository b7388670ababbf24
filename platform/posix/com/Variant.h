#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_VARIANT_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_VARIANT_H

// OLE Automation values
#include "platform/posix/com/Bstr.h"
#include "platform/posix/com/Hresult.h"
#include "platform/posix/com/SafeArray.h"
#include "platform/posix/com/Unknown.h"
#include "platform/posix/com/VarType.h"

typedef int16_t VARIANT_BOOL;
#define VARIANT_TRUE static_cast<VARIANT_BOOL>(-1)
#define VARIANT_FALSE static_cast<VARIANT_BOOL>(0)

typedef double DATE;  // days since 1899-12-30, the time of day as the fraction

// Currency: the amount times 10,000 as a 64-bit integer.
union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
};

// A 96-bit unsigned integer, a sign (0x80 negative) and a power-of-ten scale.
// In a VARIANT the first member overlaps `vt`: store the value, then set vt.
struct DECIMAL {
  USHORT wReserved;
  union {
    struct {
      BYTE scale;
      BYTE sign;
    };
    USHORT signscale;
  };
  ULONG Hi32;
  union {
    struct {
      ULONG Lo32;
      ULONG Mid32;
    };
    ULONGLONG Lo64;
  };
};
#define DECIMAL_NEG static_cast<BYTE>(0x80)

// The tagged value of OLE Automation. A VARIANT owns what it holds: its BSTR,
// its interface reference, its array. Initialise with VariantInit before use
// and release with VariantClear.
struct VARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        PVOID byref;
      };
    };
    DECIMAL decVal;
  };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;

#define V_VT(v) ((v)->vt)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_UI1(v) ((v)->bVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_R4(v) ((v)->fltVal)
#define V_R8(v) ((v)->dblVal)
#define V_DATE(v) ((v)->date)
#define V_CY(v) ((v)->cyVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_ARRAY(v) ((v)->parray)
#define V_DECIMAL(v) ((v)->decVal)

// Sets the type to VT_EMPTY; what the VARIANT held before is not released.
void VariantInit(VARIANT* value);
// Releases what the VARIANT holds (frees a BSTR, releases an interface,
// destroys an array; nothing for VT_BYREF) and sets it to VT_EMPTY.
// DISP_E_BADVARTYPE for a type it does not know (the VARIANT is then left
// as it was); DISP_E_ARRAYISLOCKED for an array still accessed.
HRESULT VariantClear(VARIANT* value);
// Clears `target`, then copies `source` into it deeply: a BSTR is duplicated
// with its full length, an interface gains a reference, an array is copied.
// DISP_E_BADVARTYPE for a source type it does not know, E_INVALIDARG for a
// null argument (`target` untouched); when the clear of `target` fails, that
// result with `target` as it was; E_OUTOFMEMORY with `target` VT_EMPTY.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_VARIANT_H
