#ifndef MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_COMTESTSUPPORT_H
#define MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_COMTESTSUPPORT_H

// Small owners for the COM values the tests pass.
#include <string>

#include "platform/jetprovider/AdoInterfaces.h"

namespace provider_test {

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::u16string& text)
      : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(m_text); }
  BSTR get() const { return m_text; }
  BSTR* out() {
    SysFreeString(m_text);
    m_text = nullptr;
    return &m_text;
  }
  std::u16string text() const {
    return m_text == nullptr ? u"" : std::u16string(m_text, SysStringLen(m_text));
  }

 private:
  BSTR m_text = nullptr;
};

// A VARIANT cleared when it goes.
class Variant {
 public:
  Variant() { VariantInit(&m_value); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&m_value); }
  VARIANT* ptr() { return &m_value; }
  const VARIANT& operator*() const { return m_value; }
  const VARIANT* operator->() const { return &m_value; }
  VARIANT& get() { return m_value; }

  static void SetText(Variant* variant, const std::u16string& text) {
    VariantClear(&variant->m_value);
    variant->m_value.vt = VT_BSTR;
    variant->m_value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  static void SetLong(Variant* variant, LONG value) {
    VariantClear(&variant->m_value);
    variant->m_value.vt = VT_I4;
    variant->m_value.lVal = value;
  }

 private:
  VARIANT m_value;
};

// UTF-8 to UTF-16 (ASCII and well-formed UTF-8 only).
std::u16string Utf16(const std::string& utf8);

// The quoted form of an OLE DB connection-string value.
std::u16string QuotedValue(const std::u16string& value);

// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Jet OLEDB:Database
// Password=<password>;" with both values quoted.
std::u16string JetConnectionString(const std::string& path, const std::u16string& password);

}  // namespace provider_test

#endif  // MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_COMTESTSUPPORT_H
