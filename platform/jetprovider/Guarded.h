#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_GUARDED_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_GUARDED_H

// Keeps C++ exceptions inside the provider's COM methods: an exception that
// would leave one becomes its HRESULT.
#include <new>

#include "platform/posix/com/ComPosix.h"

namespace jetprovider {

// body() and its HRESULT; E_OUTOFMEMORY when it throws std::bad_alloc,
// E_FAIL for any other exception.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_GUARDED_H
