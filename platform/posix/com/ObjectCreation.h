#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_OBJECTCREATION_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_OBJECTCREATION_H

// Object creation (defined by the database provider stand-in)
#include "platform/posix/com/Guid.h"
#include "platform/posix/com/Hresult.h"
#include "platform/posix/com/Unknown.h"

enum CLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC = 0x3,
  CLSCTX_SERVER = 0x15,
  CLSCTX_ALL = 0x17,
};

// The class registered under `progId`; CO_E_CLASSSTRING when none is.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
// A new object of class `clsid`, asked for interface `iid`, as a new
// reference in *object (null on failure). REGDB_E_CLASSNOTREG for an unknown
// class, E_NOINTERFACE, CLASS_E_NOAGGREGATION when `outer` is not null.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object);

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_OBJECTCREATION_H
