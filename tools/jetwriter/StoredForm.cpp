#include "tools/jetwriter/StoredForm.h"

#include <cstdint>

#include "tools/jetwriter/JetText.h"

namespace jetwriter {

namespace {

// The characters of bytes 0x80..0x9F; 0 where the byte is unassigned.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of `cp` in Windows-1252, or -1 when it has none.
int ByteOf(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int n = 0; n < 32; ++n) {
    if (kHighControls[n] != 0 && kHighControls[n] == cp) return 0x80 + n;
  }
  return -1;
}

bool IsSurrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

}  // namespace

std::string StoredText(const std::string& wtf8) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(wtf8.size());
  const auto* begin = reinterpret_cast<const unsigned char*>(wtf8.data());
  const unsigned char* p = begin;
  const unsigned char* end = p + wtf8.size();
  while (p < end) {
    const unsigned char* at = p;
    uint32_t cp;
    if (!DecodeWtf8Char(&p, end, &cp)) {
      out += kReplacement;
      ++p;
    } else if (IsSurrogate(cp)) {
      // WTF-8 writes a pair in four bytes: a surrogate here is a lone one.
      out += kReplacement;
    } else {
      out.append(wtf8, static_cast<size_t>(at - begin), static_cast<size_t>(p - at));
    }
  }
  return out;
}

bool ToWindows1252Exactly(const std::string& wtf8, std::string* bytes) {
  std::string out;
  out.reserve(wtf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(wtf8.data());
  const unsigned char* end = p + wtf8.size();
  while (p < end) {
    uint32_t cp;
    if (!DecodeWtf8Char(&p, end, &cp)) return false;
    const int byte = ByteOf(cp);
    if (byte < 0) return false;
    out.push_back(static_cast<char>(byte));
  }
  bytes->swap(out);
  return true;
}

std::string StoredSource(const std::string& wtf8) {
  std::string bytes;
  if (ToWindows1252Exactly(wtf8, &bytes)) return bytes;
  return StoredText(wtf8);
}

}  // namespace jetwriter
