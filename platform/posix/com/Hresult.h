/*
 * Defines the 32-bit result codes of COM calls and the macros that test, split and build them. The
 * top bit is the severity, the facility sits from bit 16 up and the code fills the low 16 bits.
 */
#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_HRESULT_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_HRESULT_H

// HRESULT: a call fails when its HRESULT is negative; every other value,
// S_FALSE included, is success.
#include "platform/posix/com/ScalarTypes.h"

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define HRESULT_CODE(hr) (static_cast<HRESULT>(hr) & 0xFFFF)
// The shift of a failing, negative value brings in copies of the sign bit, which the mask drops:
// 0x80070057 becomes 0xFFFF8007, then 7, which is FACILITY_WIN32.
#define HRESULT_FACILITY(hr) ((static_cast<HRESULT>(hr) >> 16) & 0x1FFF)
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_DISPATCH 2
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define FACILITY_CONTROL 10
// The parts are joined without masking, so `code` must fit in 16 bits or it changes the facility.
// Severity 1, facility 7 and code 0x57 give 0x80070057, E_INVALIDARG.
#define MAKE_HRESULT(severity, facility, code)                   \
  static_cast<HRESULT>((static_cast<uint32_t>(severity) << 31) | \
                       (static_cast<uint32_t>(facility) << 16) | static_cast<uint32_t>(code))

// Failure codes exceed the largest positive LONG; the cast keeps their bits and makes them
// negative, as FAILED expects.
#define MM_HRESULT(value) static_cast<HRESULT>(static_cast<uint32_t>(value))

#define S_OK MM_HRESULT(0x00000000u)
#define S_FALSE MM_HRESULT(0x00000001u)
#define E_NOTIMPL MM_HRESULT(0x80004001u)
#define E_NOINTERFACE MM_HRESULT(0x80004002u)
#define E_POINTER MM_HRESULT(0x80004003u)
#define E_ABORT MM_HRESULT(0x80004004u)
#define E_FAIL MM_HRESULT(0x80004005u)
#define E_UNEXPECTED MM_HRESULT(0x8000FFFFu)
#define E_ACCESSDENIED MM_HRESULT(0x80070005u)
#define E_HANDLE MM_HRESULT(0x80070006u)
#define E_OUTOFMEMORY MM_HRESULT(0x8007000Eu)
#define E_INVALIDARG MM_HRESULT(0x80070057u)

#define RPC_E_CHANGED_MODE MM_HRESULT(0x80010106u)
#define CO_E_NOTINITIALIZED MM_HRESULT(0x800401F0u)
#define CO_E_CLASSSTRING MM_HRESULT(0x800401F3u)
#define REGDB_E_CLASSNOTREG MM_HRESULT(0x80040154u)
#define CLASS_E_NOAGGREGATION MM_HRESULT(0x80040110u)

#define DISP_E_PARAMNOTFOUND MM_HRESULT(0x80020004u)
#define DISP_E_TYPEMISMATCH MM_HRESULT(0x80020005u)
#define DISP_E_BADVARTYPE MM_HRESULT(0x80020008u)
#define DISP_E_OVERFLOW MM_HRESULT(0x8002000Au)
#define DISP_E_BADINDEX MM_HRESULT(0x8002000Bu)
#define DISP_E_ARRAYISLOCKED MM_HRESULT(0x8002000Du)

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_HRESULT_H
