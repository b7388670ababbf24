#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_SAFEARRAY_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_SAFEARRAY_H

// SAFEARRAY: only one-dimensional arrays of bytes are created here.
#include "platform/posix/com/Hresult.h"
#include "platform/posix/com/VarType.h"

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// A one-dimensional array; only arrays of bytes are created here.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
};
typedef SAFEARRAY* LPSAFEARRAY;

// A new vector of `count` elements, zeroed, indexed from `lowerBound`. Only
// VT_UI1 and VT_I1 elements; null for another type or without memory.
SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
// Locks the array and gives the address of its first element (not null, also
// for an empty array).
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
// Undoes one SafeArrayAccessData; E_UNEXPECTED when the array is not locked.
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// Frees the array; null is allowed. DISP_E_ARRAYISLOCKED while it is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A new array with the same elements; E_OUTOFMEMORY, E_INVALIDARG.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
// Bounds of dimension `dimension` (1 for a vector); DISP_E_BADINDEX for any
// other dimension. An empty vector's upper bound is its lower bound - 1.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_SAFEARRAY_H
