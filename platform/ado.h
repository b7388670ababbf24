#ifndef MAILMIGRATE_PLATFORM_ADO_H
#define MAILMIGRATE_PLATFORM_ADO_H

// The ADO interfaces the library calls (_Connection, _Recordset), their
// enumerations, and the counted references _ConnectionPtr and _RecordsetPtr.
// Code using them names the smart reference types only through these typedefs.
#include "platform/com.h"

#if defined(_WIN32)
// The Windows side (the system's ADO headers and the two smart reference
// typedefs over them) is provided by platform/win32/.
#include "platform/win32/AdoWin32.h"
#else
// Stand-in declarations; the objects come from the database provider stand-in.
#include "platform/jetprovider/AdoInterfaces.h"
#endif

#endif  // MAILMIGRATE_PLATFORM_ADO_H
