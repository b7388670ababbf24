// UTF-16 little-endian bytes <-> UTF-16 units for the code-page stand-ins.
#include "platform/posix/kernel/CodePageCodecs.h"

namespace kernel_codepages {

// Translates between little-endian byte pairs and UTF-16 units with shifts and masks, so the
// result does not depend on the host's byte order. The public functions run these loops on a local
// copy of the sink.
static inline bool Utf16LeToUtf16Into(const unsigned char* text, size_t length, Sink<WCHAR>& out) {
  size_t i = 0;
  for (; i + 1 < length; i += 2) {
    if (!out.Put(static_cast<WCHAR>(text[i] | (text[i + 1] << 8)))) return false;
  }
  // With 3 bytes the loop stops at i = 2, and the byte left over becomes one U+FFFD.
  return i == length || out.Put(kReplacementCharacter);
}

static inline bool Utf16ToUtf16LeInto(const WCHAR* text, size_t length, Sink<char>& out) {
  for (size_t i = 0; i < length; ++i) {
    if (!out.Put(static_cast<char>(text[i] & 0xFF)) || !out.Put(static_cast<char>(text[i] >> 8))) {
      return false;
    }
  }
  return true;
}

bool Utf16LeToUtf16(const unsigned char* text, size_t length, Sink<WCHAR>& out) {
  return ConvertThroughLocalSink(
      out, [&](Sink<WCHAR>& sink) { return Utf16LeToUtf16Into(text, length, sink); });
}

bool Utf16ToUtf16Le(const WCHAR* text, size_t length, Sink<char>& out) {
  return ConvertThroughLocalSink(
      out, [&](Sink<char>& sink) { return Utf16ToUtf16LeInto(text, length, sink); });
}

}  // namespace kernel_codepages
