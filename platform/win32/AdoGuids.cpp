// Defines the ADO class and interface IDs that the ADO headers declare; no
// system import library holds them.
#include "platform/win32/AdoWin32.h"

#include <initguid.h>

// The class IDs (CLSID_CADOConnection, CLSID_CADORecordset, ...) and the
// interface IDs under their IADO names; adoid.h is guarded, so its GUID list
// is read again here with DEFINE_GUID defining.
#include <adoguids.h>

// The interface IDs under the names the interface declarations use.
DEFINE_GUID(IID__Connection, 0x00000550, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E,
            0xA4);
DEFINE_GUID(IID__Recordset, 0x00000556, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E,
            0xA4);
