#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_BSTR_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_BSTR_H

// BSTR: a length-prefixed UTF-16 string, NUL-terminated after its length; it
// may hold NULs. A null BSTR is the empty string.
#include "platform/posix/com/ScalarTypes.h"

typedef OLECHAR* BSTR;

// A new BSTR of the text up to its NUL; null for a null text or without memory.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `length` units copied from `text` (zeros when `text` is null);
// null without memory or for a length no BSTR can hold.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Frees a BSTR; null is allowed.
void SysFreeString(BSTR text);
// Length in UTF-16 units; 0 for null.
UINT SysStringLen(BSTR text);
// Length in bytes; 0 for null.
UINT SysStringByteLen(BSTR text);

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_BSTR_H
