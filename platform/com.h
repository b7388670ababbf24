#ifndef MAILMIGRATE_PLATFORM_COM_H
#define MAILMIGRATE_PLATFORM_COM_H

// The COM and OLE Automation services the library calls: HRESULT, BSTR,
// VARIANT, IUnknown, CoInitialize, _com_error and counted smart references.
#if defined(_WIN32)
// The system's own; the Windows build's platform layer (platform/win32/)
// supplies any glue beside it.
#include <comdef.h>
#else
// Stand-ins with the Windows names, types and contracts.
#include "platform/posix/com/ComPosix.h"
#endif

#endif  // MAILMIGRATE_PLATFORM_COM_H
