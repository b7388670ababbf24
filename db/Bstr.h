#ifndef MAILMIGRATE_DB_BSTR_H
#define MAILMIGRATE_DB_BSTR_H

#include <cstddef>

#include "platform/com.h"

// Owns one BSTR (null while empty) and frees it when destroyed or replaced.
class CBstr {
 public:
  CBstr() = default;
  ~CBstr() { SysFreeString(m_text); }
  CBstr(const CBstr&) = delete;
  CBstr& operator=(const CBstr&) = delete;

  // Replaces the held string by the UTF-16 form of a NUL-terminated text in
  // the ANSI code page. A null text gives a null BSTR (the empty string).
  // E_INVALIDARG when the text cannot be converted, E_OUTOFMEMORY; the
  // held string is then null.
  HRESULT FromAnsi(const char* text);
  // Replaces the held string by a copy of the `length` UTF-16 units at
  // `text` (E_OUTOFMEMORY, E_INVALIDARG for a length a BSTR cannot hold; the
  // held string is then null).
  HRESULT FromWide(const WCHAR* text, size_t length);
  // A new empty, non-null string (E_OUTOFMEMORY).
  HRESULT MakeEmpty();

  BSTR Get() const { return m_text; }
  // Gives the string up to the caller, who frees it.
  BSTR Detach() {
    BSTR text = m_text;
    m_text = nullptr;
    return text;
  }

 private:
  BSTR m_text = nullptr;
};

#endif  // MAILMIGRATE_DB_BSTR_H
