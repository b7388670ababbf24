#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_COMPTR_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_COMPTR_H

// A counted reference to a COM interface, with the operations and semantics
// of _com_ptr_t: it holds one reference of its own and releases it when it is
// destroyed or given another pointer. Construction and assignment from a raw
// pointer add a reference; Attach takes one over; Detach gives it up.
// operator->, AddRef and Release raise E_POINTER on a null reference, as the
// Windows type does.
#include <cstddef>
#include <memory>

#include "platform/posix/com/ComError.h"
#include "platform/posix/com/ObjectCreation.h"
#include "platform/posix/com/Unknown.h"

template <class Interface>
class ComPtr {
 public:
  typedef Interface InterfaceType;

  static const IID& GetIID() { return ComInterfaceTraits<Interface>::Iid(); }

  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  ComPtr(Interface* pointer) noexcept : m_pointer(pointer) { AddRefHeld(); }
  ComPtr(Interface* pointer, bool addRef) noexcept : m_pointer(pointer) {
    if (addRef) AddRefHeld();
  }
  ComPtr(const ComPtr& other) noexcept : m_pointer(other.m_pointer) { AddRefHeld(); }
  ComPtr(ComPtr&& other) noexcept : m_pointer(other.m_pointer) { other.m_pointer = nullptr; }
  // Asks `other` for this interface; null when it does not have it.
  template <class Other>
  explicit ComPtr(const ComPtr<Other>& other) noexcept {
    QueryFrom(other.GetInterfacePtr());
  }
  ~ComPtr() { ReleaseHeld(); }

  ComPtr& operator=(Interface* pointer) noexcept {
    if (m_pointer != pointer) {
      Interface* previous = m_pointer;
      m_pointer = pointer;
      AddRefHeld();
      if (previous != nullptr) previous->Release();
    }
    return *this;
  }
  ComPtr& operator=(const ComPtr& other) noexcept {
    if (this != std::addressof(other)) operator=(other.m_pointer);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      Interface* previous = m_pointer;
      m_pointer = other.m_pointer;
      other.m_pointer = nullptr;
      if (previous != nullptr) previous->Release();
    }
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) noexcept {
    ReleaseHeld();
    return *this;
  }

  // Releases what is held and takes over `pointer`'s reference (adds one when
  // `addRef` is true).
  void Attach(Interface* pointer) noexcept {
    ReleaseHeld();
    m_pointer = pointer;
  }
  void Attach(Interface* pointer, bool addRef) noexcept {
    ReleaseHeld();
    m_pointer = pointer;
    if (addRef) AddRefHeld();
  }
  // Gives up the held reference without releasing it; the caller owns it.
  Interface* Detach() noexcept {
    Interface* pointer = m_pointer;
    m_pointer = nullptr;
    return pointer;
  }

  void AddRef() {
    if (m_pointer == nullptr) _com_issue_error(E_POINTER);
    m_pointer->AddRef();
  }
  // Releases the held reference and becomes null.
  void Release() {
    if (m_pointer == nullptr) _com_issue_error(E_POINTER);
    m_pointer->Release();
    m_pointer = nullptr;
  }

  Interface* GetInterfacePtr() const noexcept { return m_pointer; }
  operator Interface*() const noexcept { return m_pointer; }
  Interface* operator->() const {
    if (m_pointer == nullptr) _com_issue_error(E_POINTER);
    return m_pointer;
  }
  explicit operator bool() const noexcept { return m_pointer != nullptr; }
  bool operator!() const noexcept { return m_pointer == nullptr; }
  // Releases what is held and gives the address of the now-null member, for
  // a call that returns a new reference through an out-parameter.
  Interface** operator&() noexcept {
    ReleaseHeld();
    return &m_pointer;
  }

  // Releases what is held and creates a new object of class `clsid`.
  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer = nullptr,
                         DWORD context = CLSCTX_ALL) noexcept {
    ReleaseHeld();
    void* object = nullptr;
    HRESULT result = CoCreateInstance(clsid, outer, context, GetIID(), &object);
    if (SUCCEEDED(result)) {
      m_pointer = static_cast<Interface*>(object);
    } else if (object != nullptr) {
      static_cast<IUnknown*>(object)->Release();
    }
    return result;
  }
  HRESULT CreateInstance(LPCOLESTR progId, IUnknown* outer = nullptr,
                         DWORD context = CLSCTX_ALL) noexcept {
    ReleaseHeld();
    if (progId == nullptr) return E_INVALIDARG;
    CLSID clsid;
    HRESULT result = CLSIDFromProgID(progId, &clsid);
    if (FAILED(result)) return result;
    return CreateInstance(clsid, outer, context);
  }
  // The ProgID as a byte string; ProgIDs are ASCII.
  HRESULT CreateInstance(LPCSTR progId, IUnknown* outer = nullptr,
                         DWORD context = CLSCTX_ALL) noexcept {
    ReleaseHeld();
    if (progId == nullptr) return E_INVALIDARG;
    OLECHAR wide[256];
    size_t length = 0;
    for (; progId[length] != '\0'; ++length) {
      unsigned char byte = static_cast<unsigned char>(progId[length]);
      if (byte >= 0x80 || length + 1 >= sizeof(wide) / sizeof(wide[0])) return CO_E_CLASSSTRING;
      wide[length] = static_cast<OLECHAR>(byte);
    }
    wide[length] = 0;
    return CreateInstance(static_cast<LPCOLESTR>(wide), outer, context);
  }

  // Asks the held object for interface `iid`: a new reference in *result, or
  // null there and the failing HRESULT (E_POINTER when this is null).
  template <class Other>
  HRESULT QueryInterface(REFIID iid, Other** result) const noexcept {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (m_pointer == nullptr) return E_POINTER;
    void* object = nullptr;
    HRESULT hr = m_pointer->QueryInterface(iid, &object);
    if (SUCCEEDED(hr)) *result = static_cast<Other*>(object);
    return hr;
  }

 private:
  void AddRefHeld() noexcept {
    if (m_pointer != nullptr) m_pointer->AddRef();
  }
  void ReleaseHeld() noexcept {
    if (m_pointer != nullptr) {
      Interface* previous = m_pointer;
      m_pointer = nullptr;
      previous->Release();
    }
  }
  template <class Other>
  void QueryFrom(Other* other) noexcept {
    if (other == nullptr) return;
    void* object = nullptr;
    if (SUCCEEDED(other->QueryInterface(GetIID(), &object))) {
      m_pointer = static_cast<Interface*>(object);
    }
  }

  Interface* m_pointer = nullptr;
};

typedef ComPtr<IUnknown> IUnknownPtr;
typedef ComPtr<IDispatch> IDispatchPtr;

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_COMPTR_H
