#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_CLASSREGISTRY_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_CLASSREGISTRY_H

// The provider's two ADO classes in the process's COM class registry.
#include "platform/posix/com/Hresult.h"

namespace jetprovider {

// Registers ADODB.Connection and ADODB.Recordset (CLSID_CADOConnection,
// CLSID_CADORecordset) as this provider's objects, replacing any other
// registration of them. Every program that links the provider has run it
// before main (ProviderInstall.cpp); a second call changes nothing.
HRESULT RegisterClasses();

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_CLASSREGISTRY_H
