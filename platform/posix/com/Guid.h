/*
 * Holds the 128-bit identifier that names COM classes and interfaces, its equality tests and the
 * identifiers of the two base interfaces. The IID and CLSID names are aliases of one type, so the
 * compiler accepts either where the other is meant.
 */
#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_GUID_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_GUID_H

// GUIDs
#include "platform/posix/com/ScalarTypes.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const GUID& REFGUID;
typedef CLSID* LPCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// In text form this is 00000000-0000-0000-C000-000000000046: three numbers, then the bytes of
// Data4 in order.
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_GUID_H
