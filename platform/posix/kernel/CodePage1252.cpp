// Windows-1252 <-> UTF-16 for the code-page stand-ins, with the Windows table.
#include <cstdint>

#include "platform/posix/kernel/CodePageCodecs.h"

namespace kernel_codepages {

namespace {

// Bytes 0x80..0x9F; every other byte is the code point of the same value.
// The five bytes the code page leaves undefined map to themselves.
constexpr WCHAR kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// The byte for `unit`, or -1 when the code page has none.
int ByteOf(uint32_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<int>(unit);
  for (int index = 0; index < 32; ++index) {
    if (kHighControls[index] == unit) return 0x80 + index;
  }
  return -1;
}

}  // namespace

static inline bool Cp1252ToUtf16Into(const unsigned char* text, size_t length, Sink<WCHAR>& out) {
  for (size_t i = 0; i < length; ++i) {
    size_t ascii = 0;
    if (!out.PutAsciiRun(text + i, length - i, &ascii)) return false;
    i += ascii;
    if (i == length) break;
    const unsigned char byte = text[i];
    const WCHAR unit = (byte >= 0x80 && byte <= 0x9F) ? kHighControls[byte - 0x80] : byte;
    if (!out.Put(unit)) return false;
  }
  return true;
}

static inline bool Utf16ToCp1252Into(const WCHAR* text, size_t length, DefaultCharacter& fallback,
                                     Sink<char>& out) {
  for (size_t i = 0; i < length; ++i) {
    size_t ascii = 0;
    if (!out.PutAsciiRun(text + i, length - i, &ascii)) return false;
    i += ascii;
    if (i == length) break;
    const uint32_t unit = text[i];
    const int byte = ByteOf(unit);
    if (byte >= 0) {
      if (!out.Put(static_cast<char>(byte))) return false;
      continue;
    }
    // A surrogate pair is one character outside the code page.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    }
    if (!PutDefault(fallback, out)) return false;
  }
  return true;
}

bool Cp1252ToUtf16(const unsigned char* text, size_t length, Sink<WCHAR>& out) {
  return ConvertThroughLocalSink(
      out, [&](Sink<WCHAR>& sink) { return Cp1252ToUtf16Into(text, length, sink); });
}

bool Utf16ToCp1252(const WCHAR* text, size_t length, DefaultCharacter& fallback, Sink<char>& out) {
  return ConvertThroughLocalSink(
      out, [&](Sink<char>& sink) { return Utf16ToCp1252Into(text, length, fallback, sink); });
}

}  // namespace kernel_codepages
