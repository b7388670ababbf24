#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_SCALARTYPES_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_SCALARTYPES_H

// The scalar types of the 32-bit Windows target: LONG and HRESULT are 32
// bits, OLECHAR is a UTF-16 code unit (char16_t).
#include <cstddef>
#include <cstdint>

#include "platform/posix/kernel/KernelPosix.h"

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef char CHAR;
typedef int INT;
typedef float FLOAT;
typedef double DOUBLE;
typedef void* PVOID;

typedef LONG HRESULT;
typedef LONG SCODE;

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

#define STDMETHODCALLTYPE

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_SCALARTYPES_H
