#include "db/Bstr.h"

#include <climits>

#include "platform/kernel.h"

HRESULT CBstr::FromAnsi(const char* text) {
  SysFreeString(m_text);
  m_text = nullptr;
  if (text == nullptr) return S_OK;
  // The length with the terminator.
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return E_INVALIDARG;
  BSTR converted = SysAllocStringLen(nullptr, static_cast<UINT>(units - 1));
  if (converted == nullptr) return E_OUTOFMEMORY;
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, converted, units) != units) {
    SysFreeString(converted);
    return E_INVALIDARG;
  }
  m_text = converted;
  return S_OK;
}

HRESULT CBstr::FromWide(const WCHAR* text, size_t length) {
  SysFreeString(m_text);
  m_text = nullptr;
  if (length >= static_cast<size_t>(INT_MAX / 2)) return E_INVALIDARG;
  m_text = SysAllocStringLen(text, static_cast<UINT>(length));
  return m_text != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBstr::MakeEmpty() {
  SysFreeString(m_text);
  m_text = SysAllocStringLen(nullptr, 0);
  return m_text != nullptr ? S_OK : E_OUTOFMEMORY;
}
