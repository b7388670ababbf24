#include "support/TextEncoding.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

size_t WideLength(const WCHAR* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace

CTextConverter::CTextConverter() = default;

CTextConverter::~CTextConverter() {
  delete[] m_wide;
  delete[] m_narrow;
}

bool CTextConverter::FromMultiByte(const char* text, UINT codePage) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  if (length > static_cast<size_t>(INT_MAX)) return false;
  int units = 0;
  if (length > 0) {
    units = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
    if (units <= 0 || units == INT_MAX) return false;
  }
  delete[] m_wide;
  m_wideSize = 0;
  m_wide = new (std::nothrow) WCHAR[static_cast<size_t>(units) + 1];
  if (m_wide == nullptr) return false;
  m_wideSize = static_cast<size_t>(units) + 1;
  m_wide[0] = 0;
  if (length == 0) return true;
  const int written =
      MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), m_wide, units + 1);
  if (written <= 0) return false;
  m_wide[written] = 0;
  return true;
}

bool CTextConverter::ToMultiByte(UINT codePage) {
  if (m_wide == nullptr) return false;
  const size_t length = WideLength(m_wide);
  if (length > static_cast<size_t>(INT_MAX)) return false;
  int bytes = 0;
  if (length > 0) {
    bytes = WideCharToMultiByte(codePage, 0, m_wide, static_cast<int>(length), nullptr, 0, nullptr,
                                nullptr);
    if (bytes <= 0 || bytes == INT_MAX) return false;
  }
  delete[] m_narrow;
  m_narrowSize = 0;
  m_narrow = new (std::nothrow) char[static_cast<size_t>(bytes) + 1];
  if (m_narrow == nullptr) return false;
  m_narrowSize = static_cast<size_t>(bytes) + 1;
  m_narrow[0] = '\0';
  if (length == 0) return true;
  const int written = WideCharToMultiByte(codePage, 0, m_wide, static_cast<int>(length), m_narrow,
                                          bytes + 1, nullptr, nullptr);
  if (written <= 0) return false;
  m_narrow[written] = '\0';
  return true;
}

bool CTextConverter::FromAnsi(const char* text) { return FromMultiByte(text, CP_ACP); }

const char* CTextConverter::ToUtf8() { return ToMultiByte(CP_UTF8) ? m_narrow : nullptr; }

std::string AnsiToUtf8(const char* text) {
  try {
    CTextConverter converter;
    if (!converter.FromAnsi(text)) return std::string();
    const char* utf8 = converter.ToUtf8();
    return utf8 != nullptr ? std::string(utf8) : std::string();
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

std::string WideToMultiByte(const WCHAR* text, UINT codePage, int length) {
  if (text == nullptr) return std::string();
  // The text ends at its first NUL, and after `length` units when one is given.
  size_t units = 0;
  const size_t limit = length < 0 ? static_cast<size_t>(INT_MAX) : static_cast<size_t>(length);
  while (units < limit && text[units] != 0) ++units;
  if (units == 0) return std::string();
  if (units > static_cast<size_t>(INT_MAX)) return std::string();
  const int count = static_cast<int>(units);
  try {
    const int bytes = WideCharToMultiByte(codePage, 0, text, count, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string result(static_cast<size_t>(bytes), '\0');
    const int written =
        WideCharToMultiByte(codePage, 0, text, count, &result[0], bytes, nullptr, nullptr);
    if (written <= 0) return std::string();
    result.resize(static_cast<size_t>(written));
    return result;
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}
