#include "tools/jetwriter/Windows1252.h"

#include <cstdint>

#include "tools/jetwriter/JetText.h"

namespace jetwriter {

namespace {

// The characters of bytes 0x80..0x9F; 0 where the byte is unassigned.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToByte(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int n = 0; n < 32; ++n) {
    if (kHighControls[n] != 0 && kHighControls[n] == cp) return static_cast<char>(0x80 + n);
  }
  return '?';
}

}  // namespace

std::string Utf8ToWindows1252(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* end = p + utf8.size();
  while (p < end) {
    uint32_t cp;
    if (DecodeUtf8Char(&p, end, &cp)) {
      out.push_back(ToByte(cp));
    } else {
      out.push_back('?');
      ++p;
    }
  }
  return out;
}

}  // namespace jetwriter
