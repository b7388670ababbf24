#include "support/TextEncoding.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

static_assert(sizeof(WCHAR) == 2, "WCHAR is one UTF-16 code unit");

// The units before the terminator of `text`.
size_t WideLength(const WCHAR* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 sequence of `codePoint` (no surrogate) at `out`; returns
// the end of what it wrote.
char* PutUtf8(uint32_t codePoint, char* out) {
  auto byte = [](uint32_t value) { return static_cast<char>(static_cast<unsigned char>(value)); };
  if (codePoint < 0x80) {
    *out++ = byte(codePoint);
  } else if (codePoint < 0x800) {
    *out++ = byte(0xC0 | (codePoint >> 6));
    *out++ = byte(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *out++ = byte(0xE0 | (codePoint >> 12));
    *out++ = byte(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = byte(0x80 | (codePoint & 0x3F));
  } else {
    *out++ = byte(0xF0 | (codePoint >> 18));
    *out++ = byte(0x80 | ((codePoint >> 12) & 0x3F));
    *out++ = byte(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = byte(0x80 | (codePoint & 0x3F));
  }
  return out;
}

// The units the platform's conversion functions take in one call.
bool FitsOneCall(size_t length) { return length <= static_cast<size_t>(INT_MAX); }

// The text converted to `codePage` with the flags that make Windows report
// every character without a byte form of its own: true with the bytes in
// `out` when it is exact. `*asked` false when the code page refuses those
// flags (then nothing is known yet). One call does it for a code page of at
// most one byte a unit; a wider one is measured first.
bool StrictConversion(UINT codePage, const WCHAR* text, int length, std::string& out, bool* asked) {
  *asked = true;
  BOOL usedDefault = FALSE;
  out.resize(static_cast<size_t>(length));
  int written = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text, length, &out[0], length,
                                    nullptr, &usedDefault);
  if (written <= 0) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      *asked = false;
      return false;
    }
    usedDefault = FALSE;
    const int needed = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text, length, nullptr, 0,
                                           nullptr, &usedDefault);
    if (needed <= 0) {
      *asked = false;
      return false;
    }
    if (usedDefault) return false;  // known without converting
    out.resize(static_cast<size_t>(needed));
    written = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text, length, &out[0], needed,
                                  nullptr, &usedDefault);
    if (written <= 0) {
      *asked = false;
      return false;
    }
  }
  out.resize(static_cast<size_t>(written));
  return !usedDefault;
}

// For a code page that takes no flags (UTF-8, also as the ANSI code page):
// the text converted plainly, exact when its bytes convert back to the very
// same units.
bool RoundTripConversion(UINT codePage, const WCHAR* text, int length, std::string& out) {
  const int needed = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  out.resize(static_cast<size_t>(needed));
  if (WideCharToMultiByte(codePage, 0, text, length, &out[0], needed, nullptr, nullptr) != needed) {
    return false;
  }
  const int units = MultiByteToWideChar(codePage, 0, out.data(), needed, nullptr, 0);
  if (units != length) return false;
  std::basic_string<WCHAR> back(static_cast<size_t>(units), WCHAR(0));
  if (MultiByteToWideChar(codePage, 0, out.data(), needed, &back[0], units) != units) return false;
  return back.compare(0, back.size(), text, static_cast<size_t>(length)) == 0;
}

// The `length` (> 0) units at `text` in `codePage` when every character has a
// byte form of its own there; false otherwise and when the code page cannot
// convert them at all.
bool ExactConversion(UINT codePage, const WCHAR* text, int length, std::string& out) {
  bool asked = false;
  if (StrictConversion(codePage, text, length, out, &asked)) return true;
  return !asked && RoundTripConversion(codePage, text, length, out);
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
  if (length >= static_cast<size_t>(INT_MAX)) return false;
  try {
    std::string bytes;
    if (length > 0 && !ExactConversion(codePage, m_wide, static_cast<int>(length), bytes)) {
      return false;
    }
    char* narrow = new (std::nothrow) char[bytes.size() + 1];
    if (narrow == nullptr) return false;
    std::memcpy(narrow, bytes.c_str(), bytes.size() + 1);
    delete[] m_narrow;
    m_narrow = narrow;
    m_narrowSize = bytes.size() + 1;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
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

std::string WholeUtf16ToUtf8(const WCHAR* text, size_t length) {
  // Most texts are ASCII as far as they go: that part is copied unit for
  // unit, and only the rest goes through the general encoder.
  size_t ascii = 0;
  while (ascii < length && text[ascii] < 0x80) ++ascii;
  // The rest is measured first, so that the result is allocated once at its size.
  size_t bytes = ascii;
  for (size_t i = ascii; i < length; ++i) {
    const uint32_t unit = text[i];
    if (unit < 0x80) {
      bytes += 1;
    } else if (unit < 0x800) {
      bytes += 2;
    } else if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;  // U+FFFD for an unpaired surrogate too
    }
  }
  std::string result(bytes, '\0');
  char* out = bytes > 0 ? &result[0] : nullptr;
  for (size_t i = 0; i < ascii; ++i) out[i] = static_cast<char>(text[i]);
  out += ascii;
  for (size_t i = ascii; i < length; ++i) {
    uint32_t unit = text[i];
    if (unit < 0x80) {
      *out++ = static_cast<char>(unit);
      continue;
    }
    if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<uint32_t>(text[++i]) - 0xDC00);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      unit = kReplacementCharacter;
    }
    out = PutUtf8(unit, out);
  }
  return result;
}

std::string ExactAnsiOrUtf8(const WCHAR* text, size_t length, bool* inAnsi) {
  if (inAnsi != nullptr) *inAnsi = true;
  if (length == 0) return std::string();
  std::string ansi;
  if (FitsOneCall(length) && ExactConversion(CP_ACP, text, static_cast<int>(length), ansi)) {
    return ansi;
  }
  if (inAnsi != nullptr) *inAnsi = false;
  return WholeUtf16ToUtf8(text, length);
}

// The length of the well-formed UTF-8 sequence at text[at], 0 when the bytes
// there are none: no overlong form, no surrogate, nothing past U+10FFFF.
bool WideToUtf8Exactly(const WCHAR* text, size_t length, std::string* utf8) {
  utf8->clear();
  for (size_t i = 0; i < length; ++i) {
    const uint32_t unit = text[i];
    if (unit == 0) return false;
    if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      return false;
    }
  }
  *utf8 = WholeUtf16ToUtf8(text, length);
  return true;
}

bool Utf8ToWideExactly(const std::string& text, WideString* wide) {
  wide->clear();
  WideString out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceLength(text, at);
    if (length == 0 || text[at] == '\0') return false;
    const auto byte = [&](size_t n) { return static_cast<uint32_t>(text[at + n]) & 0xFFu; };
    uint32_t c = 0;
    switch (length) {
      case 1:
        c = byte(0);
        break;
      case 2:
        c = ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
        break;
      case 3:
        c = ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
        break;
      default:
        c = ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
            (byte(3) & 0x3Fu);
        break;
    }
    if (c >= 0x10000) {
      out += static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<WCHAR>(c);
    }
    at += length;
  }
  wide->swap(out);
  return true;
}

bool AnsiToWide(const char* text, WideString* wide) {
  wide->clear();
  if (text == nullptr || *text == '\0') return true;
  CTextConverter converter;
  if (!converter.FromAnsi(text) || converter.WideBuffer() == nullptr) return false;
  wide->assign(converter.WideBuffer());
  return true;
}

size_t Utf8SequenceLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t n) { return static_cast<unsigned char>(text[n]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t n = 2; n < length; ++n) {
    if (byte(at + n) < 0x80 || byte(at + n) > 0xBF) return 0;
  }
  return length;
}

bool IsUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

namespace {

// `bytes` (none of them NUL, none part of well-formed UTF-8) decoded from the
// ANSI code page; U+FFFD for each byte when that cannot be done.
std::string AnsiBytesToUtf8(const std::string& bytes) {
  std::string decoded = AnsiToUtf8(bytes.c_str());
  if (decoded.empty()) {
    decoded.clear();
    for (size_t n = 0; n < bytes.size(); ++n) decoded += "\xEF\xBF\xBD";
  }
  return decoded;
}

}  // namespace

// `text` as UTF-8: its well-formed UTF-8 sequences as they are, every run of
// other bytes (with the second halves of its double-byte characters) decoded
// from the ANSI code page.
std::string Utf8WithAnsiRunsDecoded(const std::string& text) {
  std::string result;
  std::string foreign;
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      // A lead byte of the ANSI code page takes the byte after it (other
      // than NUL) as the second half of its character, as the system's
      // ANSI calls read it, even where that byte alone would be ASCII.
      const bool lead = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[at])) != FALSE;
      foreign += text[at++];
      if (lead && at < text.size() && text[at] != '\0') foreign += text[at++];
      continue;
    }
    if (!foreign.empty()) {
      result += AnsiBytesToUtf8(foreign);
      foreign.clear();
    }
    result.append(text, at, length);
    at += length;
  }
  if (!foreign.empty()) result += AnsiBytesToUtf8(foreign);
  return result;
}
