#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_CLASSREGISTRY_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_CLASSREGISTRY_H

// The process's registry of COM classes that CLSIDFromProgID and
// CoCreateInstance serve. A class is registered by the code that implements
// it (the database provider stand-in when it is linked into a program, test
// doubles in their fixtures), as installing a server registers its classes
// with Windows. Registration and creation may run on any thread.
#include "platform/posix/com/Guid.h"
#include "platform/posix/com/Hresult.h"
#include "platform/posix/com/ScalarTypes.h"

namespace com {

// Makes a new object of the class, asked for interface `iid`, as a new
// reference in *object (never null), which it sets to null on failure.
// `context` is the class context the creator asked for.
typedef HRESULT (*ClassFactory)(DWORD context, REFIID iid, void** object);

// Registers class `clsid` under `progId` (ProgIDs are ASCII and compared
// without regard to case), created in-process by `factory`. A registration
// with the same CLSID or the same ProgID is replaced. E_INVALIDARG for a null
// or empty `progId` or a null `factory`; E_OUTOFMEMORY without memory.
HRESULT RegisterComClass(LPCOLESTR progId, REFCLSID clsid, ClassFactory factory);

// Removes the registration of `clsid`; S_FALSE when there is none.
HRESULT RevokeComClass(REFCLSID clsid);

}  // namespace com

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_CLASSREGISTRY_H
