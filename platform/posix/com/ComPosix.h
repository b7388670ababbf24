#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_COMPOSIX_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_COMPOSIX_H

// Stand-ins for the COM and OLE Automation services the library uses, with
// the Windows names, types and contracts: HRESULT, GUID, IUnknown, BSTR,
// VARIANT, SAFEARRAY of bytes, CoInitialize, object creation by ProgID, the
// _com_error exception and a counted smart reference shaped like _com_ptr_t.
// Each concept has its own header; this one gathers them for platform/com.h.
#include "platform/posix/com/Apartment.h"
#include "platform/posix/com/Bstr.h"
#include "platform/posix/com/ClassRegistry.h"
#include "platform/posix/com/ComError.h"
#include "platform/posix/com/ComPtr.h"
#include "platform/posix/com/Guid.h"
#include "platform/posix/com/Hresult.h"
#include "platform/posix/com/ObjectCreation.h"
#include "platform/posix/com/SafeArray.h"
#include "platform/posix/com/ScalarTypes.h"
#include "platform/posix/com/Unknown.h"
#include "platform/posix/com/VarType.h"
#include "platform/posix/com/Variant.h"

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_COMPOSIX_H
