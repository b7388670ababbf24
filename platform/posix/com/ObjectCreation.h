#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_OBJECTCREATION_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_OBJECTCREATION_H

// Object creation: CLSIDFromProgID and CoCreateInstance over the classes
// registered in the process (ClassRegistry.h), as Windows creates the classes
// its registry lists. Both may be called from any thread.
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
// reference in *object (null on failure). E_POINTER for a null `object`;
// REGDB_E_CLASSNOTREG for an unknown class or a context without
// CLSCTX_INPROC_SERVER (every registered class is an in-process server);
// CLASS_E_NOAGGREGATION when `outer` is not null; else the class factory's
// result (E_NOINTERFACE for an interface the object lacks).
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object);

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_OBJECTCREATION_H
