// Apartments: each thread keeps its own count of successful CoInitialize
// calls and the kind of apartment the first one entered.
#include "platform/posix/com/Apartment.h"

namespace {

struct ThreadApartment {
  ULONG entries = 0;  // successful initialisations not yet balanced
  bool multithreaded = false;
};

// Being thread-local, the state needs no lock.
thread_local ThreadApartment t_apartment;

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
  if (reserved != nullptr) return E_INVALIDARG;
  // COINIT_MULTITHREADED is zero, so it can only be recognised by the absence of the
  // apartment-threaded bit.
  const bool multithreaded = (coInit & COINIT_APARTMENTTHREADED) == 0;
  ThreadApartment& apartment = t_apartment;
  if (apartment.entries == 0) {
    apartment.entries = 1;
    apartment.multithreaded = multithreaded;
    return S_OK;
  }
  // Refused without counting, so the caller must not balance this call.
  if (apartment.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
  // One more would wrap the count to 0, which means no apartment.
  if (apartment.entries == 0xFFFFFFFFu) return E_OUTOFMEMORY;
  ++apartment.entries;
  return S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  ThreadApartment& apartment = t_apartment;
  // The kind is left as it was; at zero entries it is not read, and the next first entry sets it
  // anew.
  if (apartment.entries != 0) --apartment.entries;
}

HRESULT CoGetApartmentType(APTTYPE* type, APTTYPEQUALIFIER* qualifier) {
  if (type == nullptr || qualifier == nullptr) return E_INVALIDARG;
  *qualifier = APTTYPEQUALIFIER_NONE;
  const ThreadApartment& apartment = t_apartment;
  // Both outputs are already written when this failure is returned.
  if (apartment.entries == 0) {
    *type = APTTYPE_CURRENT;
    return CO_E_NOTINITIALIZED;
  }
  *type = apartment.multithreaded ? APTTYPE_MTA : APTTYPE_STA;
  return S_OK;
}
