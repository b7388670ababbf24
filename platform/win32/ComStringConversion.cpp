// The string conversions that _bstr_t relies on (declared in <comutil.h>),
// for toolchains that ship no support library with them. Both convert with
// the ANSI code page (CP_ACP). A failure is raised as a _com_error, as
// _bstr_t expects; a null string converts to a null string.
#include <climits>
#include <cstring>
#include <new>

#include <comdef.h>

namespace {

[[noreturn]] void RaiseLastError() {
  DWORD error = GetLastError();
  _com_issue_error(error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL);
  throw _com_error(E_FAIL);  // not reached: the issuer raises
}

}  // namespace

BSTR WINAPI _com_util::ConvertStringToBSTR(const char* source) {
  if (source == nullptr) return nullptr;
  size_t length = std::strlen(source);
  if (length > static_cast<size_t>(INT_MAX)) _com_issue_error(E_INVALIDARG);
  int units = 0;
  if (length > 0) {
    units = MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(length), nullptr, 0);
    if (units == 0) RaiseLastError();
  }
  // Room for `units` characters and the terminator, which the call sets.
  BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (result == nullptr) _com_issue_error(E_OUTOFMEMORY);
  if (units > 0 &&
      MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(length), result, units) != units) {
    SysFreeString(result);
    RaiseLastError();
  }
  result[units] = 0;
  return result;
}

char* WINAPI _com_util::ConvertBSTRToString(BSTR source) {
  if (source == nullptr) return nullptr;
  UINT units = SysStringLen(source);
  if (units > static_cast<UINT>(INT_MAX)) _com_issue_error(E_INVALIDARG);
  int bytes = 0;
  if (units > 0) {
    bytes = WideCharToMultiByte(CP_ACP, 0, source, static_cast<int>(units), nullptr, 0, nullptr,
                                nullptr);
    if (bytes == 0) RaiseLastError();
  }
  // The caller releases the result with delete[], as _bstr_t does.
  char* result = new (std::nothrow) char[static_cast<size_t>(bytes) + 1];
  if (result == nullptr) _com_issue_error(E_OUTOFMEMORY);
  if (bytes > 0 && WideCharToMultiByte(CP_ACP, 0, source, static_cast<int>(units), result, bytes,
                                       nullptr, nullptr) != bytes) {
    delete[] result;
    RaiseLastError();
  }
  result[bytes] = '\0';
  return result;
}
