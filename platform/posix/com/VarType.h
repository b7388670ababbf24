/*
 * Lists the tags that say which member of a VARIANT is in use.
 */
#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_VARTYPE_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_VARTYPE_H

// The type tags of OLE Automation values.
#include "platform/posix/com/ScalarTypes.h"

typedef USHORT VARTYPE;
enum VARENUM : USHORT {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  // VT_ARRAY and VT_BYREF are flags added to an element type: VT_ARRAY | VT_UI1 is 0x2011, and
  // masking with VT_TYPEMASK gives back 0x11, VT_UI1.
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_VARTYPE_H
