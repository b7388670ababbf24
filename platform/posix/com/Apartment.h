#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_APARTMENT_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_APARTMENT_H

// Apartments. CoInitialize(nullptr) enters a single-threaded apartment on the
// calling thread: S_OK the first time, S_FALSE when the thread is in one
// already (each success is balanced by one CoUninitialize), RPC_E_CHANGED_MODE
// when the thread is in a multi-threaded apartment (nothing to balance then).
// The apartment is the calling thread's own; threads do not share it.
#include "platform/posix/com/Hresult.h"

enum COINIT {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
};
enum APTTYPE {
  APTTYPE_CURRENT = -1,
  APTTYPE_STA = 0,
  APTTYPE_MTA = 1,
  APTTYPE_NA = 2,
  APTTYPE_MAINSTA = 3,
};
enum APTTYPEQUALIFIER {
  APTTYPEQUALIFIER_NONE = 0,
};

HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// Leaves the apartment once; a call without a matching success does nothing.
void CoUninitialize();
// The calling thread's apartment; CO_E_NOTINITIALIZED outside any.
HRESULT CoGetApartmentType(APTTYPE* type, APTTYPEQUALIFIER* qualifier);

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_APARTMENT_H
