#ifndef MAILMIGRATE_PLATFORM_WIN32_ADOWIN32_H
#define MAILMIGRATE_PLATFORM_WIN32_ADOWIN32_H

// The system's ADO interfaces (_Connection, _Recordset and their base
// interfaces), enumerations and GUID declarations, and the counted references
// _ConnectionPtr and _RecordsetPtr over them (_com_ptr_t).
//
// The interface IDs are those of ADO 2.5 and later (selected by building for
// Windows 7, _WIN32_WINNT 0x0601), which every ADO since then answers. The
// GUID objects the ADO headers declare are defined by target mm_com.
#include <comdef.h>
#include <ole2.h>
#include <oleauto.h>
#include <rpc.h>
#include <rpcndr.h>
#include <tchar.h>
#include <windows.h>

// The ADO header follows each coclass's CLSID with a bare declaration of the
// coclass's name (`Connection;`), which C++ compilers other than the one it
// was written for reject. Around the include each of those six names stands
// for a class declaration, and the typedefs of the same names are skipped.
#define __Connection_FWD_DEFINED__
#define __Record_FWD_DEFINED__
#define __Stream_FWD_DEFINED__
#define __Command_FWD_DEFINED__
#define __Recordset_FWD_DEFINED__
#define __Parameter_FWD_DEFINED__
#define Connection class ADOConnection
#define Record class ADORecord
#define Stream class ADOStream
#define Command class ADOCommand
#define Recordset class ADORecordset
#define Parameter class ADOParameter
#include <adoint.h>
#undef Connection
#undef Record
#undef Stream
#undef Command
#undef Recordset
#undef Parameter
#include <adoid.h>

// The interface IDs of _Connection and _Recordset for __uuidof (compilers
// that read the header's uuid attributes know them already).
#if defined(__MINGW32__)
__CRT_UUID_DECL(_ADOConnection, 0x00000550, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D,
                0x2E, 0xA4)
__CRT_UUID_DECL(_ADORecordset, 0x00000556, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E,
                0xA4)
#endif

_COM_SMARTPTR_TYPEDEF(_Connection, __uuidof(_Connection));
_COM_SMARTPTR_TYPEDEF(_Recordset, __uuidof(_Recordset));

#endif  // MAILMIGRATE_PLATFORM_WIN32_ADOWIN32_H
