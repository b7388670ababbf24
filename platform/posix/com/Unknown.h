#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_UNKNOWN_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_UNKNOWN_H

// Interfaces. An object lives while a reference is held; Release of the last
// reference destroys it. QueryInterface hands out a new reference (or sets
// *object to null and fails with E_NOINTERFACE; E_POINTER for a null out).
#include "platform/posix/com/Guid.h"
#include "platform/posix/com/Hresult.h"

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
typedef IUnknown* LPUNKNOWN;

// Present as the type of VT_DISPATCH values; its own methods are not used.
struct IDispatch : IUnknown {};

// The IID a counted smart reference asks QueryInterface and CoCreateInstance
// for; one specialisation per interface.
template <class Interface>
struct ComInterfaceTraits;
template <>
struct ComInterfaceTraits<IUnknown> {
  static const IID& Iid() { return IID_IUnknown; }
};
template <>
struct ComInterfaceTraits<IDispatch> {
  static const IID& Iid() { return IID_IDispatch; }
};

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_UNKNOWN_H
