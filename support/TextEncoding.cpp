#include "support/TextEncoding.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

static_assert(sizeof(WCHAR) == 2, "WCHAR is one UTF-16 code unit");

// The units before the terminator of `text`, but at most `limit`.
size_t WideLength(const WCHAR* text, size_t limit = SIZE_MAX) {
  size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

// The units of the `limit` units at `text` that come before the first NUL
// (all of them when none is NUL). Reads no unit past `limit`.
size_t UnitsBeforeNul(const WCHAR* text, size_t limit) {
  // Four units at a time: a word holds a zero unit exactly when some unit's
  // borrow reaches its top bit without that bit being set in the unit.
  constexpr uint64_t kOnes = 0x0001000100010001ull;
  constexpr uint64_t kTops = 0x8000800080008000ull;
  size_t units = 0;
  while (limit - units >= 4) {
    uint64_t word;
    std::memcpy(&word, text + units, sizeof word);
    if (((word - kOnes) & ~word & kTops) != 0) break;
    units += 4;
  }
  return units + WideLength(text + units, limit - units);
}

// UTF-8 and the ANSI code page (a code page of one or two bytes a character,
// or UTF-8) write U+0000 as one zero byte, write no zero byte for any other
// character, and convert the units before a NUL alike whatever follows it.
bool CutsAtTheFirstZeroByte(UINT codePage) { return codePage == CP_UTF8 || codePage == CP_ACP; }

// Keeps `bytes` of `buffer`, up to the first zero byte when `cut` is set.
size_t KeptBytes(const char* buffer, size_t bytes, bool cut) {
  const void* zero = cut ? std::memchr(buffer, 0, bytes) : nullptr;
  return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - buffer) : bytes;
}

// Converts `count` (> 0) units of `text` into `result`, cut at the first zero
// byte when `cut` is set; false when the conversion failed. One call does it
// unless the code page writes more than its first guess allows for:
// - a code page other than UTF-8 is tried straight into `result` at one byte
//   a unit, which every single-byte code page needs at most;
// - then into a buffer of three bytes a unit for UTF-8 and four for the other
//   code pages (all but a few stateful ones);
// - then by measuring first.
bool ConvertUnits(const WCHAR* text, int count, UINT codePage, bool cut, std::string& result) {
  if (codePage != CP_UTF8) {
    result.resize(static_cast<size_t>(count));
    const int written =
        WideCharToMultiByte(codePage, 0, text, count, &result[0], count, nullptr, nullptr);
    if (written > 0) {
      result.resize(KeptBytes(result.data(), static_cast<size_t>(written), cut));
      return true;
    }
  }
  const size_t perUnit = codePage == CP_UTF8 ? 3 : 4;
  if (static_cast<size_t>(count) <= static_cast<size_t>(INT_MAX) / perUnit) {
    const size_t room = static_cast<size_t>(count) * perUnit;
    // Left uninitialised: only the bytes written are read.
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[room]);
    if (buffer) {
      const int written = WideCharToMultiByte(codePage, 0, text, count, buffer.get(),
                                              static_cast<int>(room), nullptr, nullptr);
      if (written > 0) {
        result.assign(buffer.get(), KeptBytes(buffer.get(), static_cast<size_t>(written), cut));
        return true;
      }
    }
  }
  const int bytes = WideCharToMultiByte(codePage, 0, text, count, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  result.assign(static_cast<size_t>(bytes), '\0');
  const int written =
      WideCharToMultiByte(codePage, 0, text, count, &result[0], bytes, nullptr, nullptr);
  if (written <= 0) return false;
  result.resize(KeptBytes(result.data(), static_cast<size_t>(written), cut));
  return true;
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
  try {
    std::string result;
    // With its length known, such a text is converted whole and cut after,
    // which spares a pass over it in search of a NUL.
    if (length > 0 && CutsAtTheFirstZeroByte(codePage)) {
      if (!ConvertUnits(text, length, codePage, true, result)) return std::string();
      return result;
    }
    const size_t units = length < 0 ? WideLength(text, static_cast<size_t>(INT_MAX) + 1)
                                    : UnitsBeforeNul(text, static_cast<size_t>(length));
    if (units == 0 || units > static_cast<size_t>(INT_MAX)) return std::string();
    if (!ConvertUnits(text, static_cast<int>(units), codePage, false, result)) return std::string();
    return result;
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}
