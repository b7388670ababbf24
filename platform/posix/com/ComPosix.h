#ifndef MAILMIGRATE_PLATFORM_POSIX_COM_COMPOSIX_H
#define MAILMIGRATE_PLATFORM_POSIX_COM_COMPOSIX_H

// Stand-ins for the COM and OLE Automation services the library uses, with
// the Windows names, types and contracts: HRESULT, GUID, IUnknown, BSTR,
// VARIANT, SAFEARRAY of bytes, CoInitialize, object creation by ProgID, the
// _com_error exception and a counted smart reference shaped like _com_ptr_t.
//
// Widths are those of the 32-bit Windows target: LONG, HRESULT and SCODE are
// 32 bits. OLECHAR is a UTF-16 code unit (char16_t).
//
// CLSIDFromProgID and CoCreateInstance are declared here and defined by the
// database provider stand-in (target mm_jetprovider), which registers the
// classes it implements. Everything else is defined by target mm_com.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/posix/kernel/KernelPosix.h"

// ---------------------------------------------------------------------------
// Scalar types

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef char CHAR;
typedef int INT;
typedef float FLOAT;
typedef double DOUBLE;
typedef void* PVOID;

typedef LONG HRESULT;
typedef LONG SCODE;

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

#define STDMETHODCALLTYPE

// ---------------------------------------------------------------------------
// HRESULT: a call fails when its HRESULT is negative; every other value,
// S_FALSE included, is success.

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define HRESULT_CODE(hr) (static_cast<HRESULT>(hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) ((static_cast<HRESULT>(hr) >> 16) & 0x1FFF)
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_DISPATCH 2
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define FACILITY_CONTROL 10
#define MAKE_HRESULT(severity, facility, code)                                  \
  static_cast<HRESULT>((static_cast<uint32_t>(severity) << 31) |                \
                       (static_cast<uint32_t>(facility) << 16) |                \
                       static_cast<uint32_t>(code))

#define MM_HRESULT(value) static_cast<HRESULT>(static_cast<uint32_t>(value))

#define S_OK MM_HRESULT(0x00000000u)
#define S_FALSE MM_HRESULT(0x00000001u)
#define E_NOTIMPL MM_HRESULT(0x80004001u)
#define E_NOINTERFACE MM_HRESULT(0x80004002u)
#define E_POINTER MM_HRESULT(0x80004003u)
#define E_ABORT MM_HRESULT(0x80004004u)
#define E_FAIL MM_HRESULT(0x80004005u)
#define E_UNEXPECTED MM_HRESULT(0x8000FFFFu)
#define E_ACCESSDENIED MM_HRESULT(0x80070005u)
#define E_HANDLE MM_HRESULT(0x80070006u)
#define E_OUTOFMEMORY MM_HRESULT(0x8007000Eu)
#define E_INVALIDARG MM_HRESULT(0x80070057u)

#define RPC_E_CHANGED_MODE MM_HRESULT(0x80010106u)
#define CO_E_NOTINITIALIZED MM_HRESULT(0x800401F0u)
#define CO_E_CLASSSTRING MM_HRESULT(0x800401F3u)
#define REGDB_E_CLASSNOTREG MM_HRESULT(0x80040154u)
#define CLASS_E_NOAGGREGATION MM_HRESULT(0x80040110u)

#define DISP_E_PARAMNOTFOUND MM_HRESULT(0x80020004u)
#define DISP_E_TYPEMISMATCH MM_HRESULT(0x80020005u)
#define DISP_E_BADVARTYPE MM_HRESULT(0x80020008u)
#define DISP_E_OVERFLOW MM_HRESULT(0x8002000Au)
#define DISP_E_BADINDEX MM_HRESULT(0x8002000Bu)
#define DISP_E_ARRAYISLOCKED MM_HRESULT(0x8002000Du)

// ---------------------------------------------------------------------------
// GUIDs

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const GUID& REFGUID;
typedef CLSID* LPCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                                     {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000,
                                      {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ---------------------------------------------------------------------------
// Interfaces. An object lives while a reference is held; Release of the last
// reference destroys it. QueryInterface hands out a new reference (or sets
// *object to null and fails with E_NOINTERFACE; E_POINTER for a null out).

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

// ---------------------------------------------------------------------------
// BSTR: a length-prefixed UTF-16 string, NUL-terminated after its length; it
// may hold NULs. A null BSTR is the empty string.

typedef OLECHAR* BSTR;

// A new BSTR of the text up to its NUL; null for a null text or without memory.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `length` units copied from `text` (zeros when `text` is null);
// null without memory or for a length no BSTR can hold.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Frees a BSTR; null is allowed.
void SysFreeString(BSTR text);
// Length in UTF-16 units; 0 for null.
UINT SysStringLen(BSTR text);
// Length in bytes; 0 for null.
UINT SysStringByteLen(BSTR text);

// ---------------------------------------------------------------------------
// OLE Automation values

typedef int16_t VARIANT_BOOL;
#define VARIANT_TRUE static_cast<VARIANT_BOOL>(-1)
#define VARIANT_FALSE static_cast<VARIANT_BOOL>(0)

typedef double DATE;  // days since 1899-12-30, the time of day as the fraction

// Currency: the amount times 10,000 as a 64-bit integer.
union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
};

// A 96-bit unsigned integer, a sign (0x80 negative) and a power-of-ten scale.
// In a VARIANT the first member overlaps `vt`: store the value, then set vt.
struct DECIMAL {
  USHORT wReserved;
  union {
    struct {
      BYTE scale;
      BYTE sign;
    };
    USHORT signscale;
  };
  ULONG Hi32;
  union {
    struct {
      ULONG Lo32;
      ULONG Mid32;
    };
    ULONGLONG Lo64;
  };
};
#define DECIMAL_NEG static_cast<BYTE>(0x80)

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// A one-dimensional array; only arrays of bytes are created here.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
};
typedef SAFEARRAY* LPSAFEARRAY;

typedef USHORT VARTYPE;
enum VARENUM : USHORT {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// The tagged value of OLE Automation. A VARIANT owns what it holds: its BSTR,
// its interface reference, its array. Initialise with VariantInit before use
// and release with VariantClear.
struct VARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        PVOID byref;
      };
    };
    DECIMAL decVal;
  };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;

#define V_VT(v) ((v)->vt)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_UI1(v) ((v)->bVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_R4(v) ((v)->fltVal)
#define V_R8(v) ((v)->dblVal)
#define V_DATE(v) ((v)->date)
#define V_CY(v) ((v)->cyVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_ARRAY(v) ((v)->parray)
#define V_DECIMAL(v) ((v)->decVal)

// Sets the type to VT_EMPTY; what the VARIANT held before is not released.
void VariantInit(VARIANT* value);
// Releases what the VARIANT holds (frees a BSTR, releases an interface,
// destroys an array; nothing for VT_BYREF) and sets it to VT_EMPTY.
// DISP_E_BADVARTYPE for a type it does not know (the VARIANT is then left
// as it was); DISP_E_ARRAYISLOCKED for an array still accessed.
HRESULT VariantClear(VARIANT* value);
// Clears `target`, then copies `source` into it deeply: a BSTR is duplicated
// with its full length, an interface gains a reference, an array is copied.
// DISP_E_BADVARTYPE for a source type it does not know, E_INVALIDARG for a
// null argument (`target` untouched); when the clear of `target` fails, that
// result with `target` as it was; E_OUTOFMEMORY with `target` VT_EMPTY.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);

// A new vector of `count` elements, zeroed, indexed from `lowerBound`. Only
// VT_UI1 and VT_I1 elements; null for another type or without memory.
SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
// Locks the array and gives the address of its first element (not null, also
// for an empty array).
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
// Undoes one SafeArrayAccessData; E_UNEXPECTED when the array is not locked.
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// Frees the array; null is allowed. DISP_E_ARRAYISLOCKED while it is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A new array with the same elements; E_OUTOFMEMORY, E_INVALIDARG.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
// Bounds of dimension `dimension` (1 for a vector); DISP_E_BADINDEX for any
// other dimension. An empty vector's upper bound is its lower bound - 1.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);

// ---------------------------------------------------------------------------
// Apartments. CoInitialize(nullptr) enters a single-threaded apartment on the
// calling thread: S_OK the first time, S_FALSE when the thread is in one
// already (each success is balanced by one CoUninitialize), RPC_E_CHANGED_MODE
// when the thread is in a multi-threaded apartment (nothing to balance then).
// The apartment is the calling thread's own; threads do not share it.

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

// ---------------------------------------------------------------------------
// Object creation (defined by the database provider stand-in)

enum CLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC = 0x3,
  CLSCTX_SERVER = 0x15,
  CLSCTX_ALL = 0x17,
};

// The class registered under `progId`; CO_E_CLASSSTRING when none is.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
// A new object of class `clsid`, asked for interface `iid`, as a new
// reference in *object (null on failure). REGDB_E_CLASSNOTREG for an unknown
// class, E_NOINTERFACE, CLASS_E_NOAGGREGATION when `outer` is not null.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object);

// ---------------------------------------------------------------------------
// Errors. A failing COM call is raised as a _com_error carrying its HRESULT.
// The error information object of the Windows type is not kept.

class _com_error {
 public:
  explicit _com_error(HRESULT result, void* errorInfo = nullptr, bool addRef = false) noexcept
      : m_result(result) {
    (void)errorInfo;
    (void)addRef;
  }
  HRESULT Error() const noexcept { return m_result; }

 private:
  HRESULT m_result;
};

// Throws _com_error(result).
[[noreturn]] void _com_issue_error(HRESULT result);

// ---------------------------------------------------------------------------
// A counted reference to a COM interface, with the operations and semantics
// of _com_ptr_t: it holds one reference of its own and releases it when it is
// destroyed or given another pointer. Construction and assignment from a raw
// pointer add a reference; Attach takes one over; Detach gives it up.
// operator->, AddRef and Release raise E_POINTER on a null reference, as the
// Windows type does.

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
  ComPtr& operator=(const ComPtr& other) noexcept { return operator=(other.m_pointer); }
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

#endif  // MAILMIGRATE_PLATFORM_POSIX_COM_COMPOSIX_H
