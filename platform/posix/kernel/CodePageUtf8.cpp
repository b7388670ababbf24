// UTF-8 <-> UTF-16 for the code-page stand-ins.
#include <cstdint>

#include "platform/posix/kernel/CodePageCodecs.h"

namespace kernel_codepages {

namespace {

// Decodes UTF-8 to UTF-16 and encodes the other way, one code point at a time between runs of
// ASCII that go to the sink in bulk. Malformed input becomes U+FFFD and the loop carries on, so
// false means only that the sink refused a unit.
bool PutCodePoint(uint32_t codePoint, Sink<WCHAR>& out) {
  if (codePoint < 0x10000) return out.Put(static_cast<WCHAR>(codePoint));
  codePoint -= 0x10000;
  // U+1F600 leaves 0xF600 here and gives D83D DE00.
  return out.Put(static_cast<WCHAR>(0xD800 + (codePoint >> 10))) &&
         out.Put(static_cast<WCHAR>(0xDC00 + (codePoint & 0x3FF)));
}

// Picks the shortest form by range: U+20AC gives E2 82 AC. Surrogates are not checked for here, so
// the caller must replace them first.
bool PutUtf8(uint32_t codePoint, Sink<char>& out) {
  auto put = [&out](uint32_t byte) { return out.Put(static_cast<char>(byte)); };
  if (codePoint < 0x80) return put(codePoint);
  if (codePoint < 0x800) return put(0xC0 | (codePoint >> 6)) && put(0x80 | (codePoint & 0x3F));
  if (codePoint < 0x10000) {
    return put(0xE0 | (codePoint >> 12)) && put(0x80 | ((codePoint >> 6) & 0x3F)) &&
           put(0x80 | (codePoint & 0x3F));
  }
  return put(0xF0 | (codePoint >> 18)) && put(0x80 | ((codePoint >> 12) & 0x3F)) &&
         put(0x80 | ((codePoint >> 6) & 0x3F)) && put(0x80 | (codePoint & 0x3F));
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

static inline bool Utf8ToUtf16Into(const unsigned char* text, size_t length, Sink<WCHAR>& out) {
  size_t i = 0;
  while (i < length) {
    size_t ascii = 0;
    if (!out.PutAsciiRun(text + i, length - i, &ascii)) return false;
    i += ascii;
    if (i == length) break;
    const unsigned char lead = text[i++];
    // The number of continuation bytes and the range the first of them must
    // lie in (which excludes overlong forms, surrogates and values above
    // U+10FFFF); every later one lies in 0x80..0xBF.
    size_t continuations;
    uint32_t codePoint;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuations = 1;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuations = 2;
      codePoint = lead & 0x0F;
      // E0 followed by 80..9F would encode a value below 0x800, which has a two-byte form.
      if (lead == 0xE0) low = 0xA0;
      // ED A0 would already be U+D800, the first surrogate.
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuations = 3;
      codePoint = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Stray continuation bytes, C0, C1 and F5..FF land here; the lead is already consumed, so
      // the loop still advances.
      if (!out.Put(kReplacementCharacter)) return false;
      continue;
    }
    bool complete = true;
    for (size_t taken = 0; taken < continuations; ++taken) {
      // The offending byte is not consumed: E2 82 41 gives one U+FFFD, then the 41 is read again
      // as "A".
      if (i == length || text[i] < low || text[i] > high) {
        complete = false;  // text[i], if any, is not part of this sequence
        break;
      }
      codePoint = (codePoint << 6) | (text[i++] & 0x3F);
      // The narrowed range applies to the first continuation byte only.
      low = 0x80;
      high = 0xBF;
    }
    if (!(complete ? PutCodePoint(codePoint, out) : out.Put(kReplacementCharacter))) return false;
  }
  return true;
}

static inline bool Utf16ToUtf8Into(const WCHAR* text, size_t length, Sink<char>& out) {
  for (size_t i = 0; i < length; ++i) {
    size_t ascii = 0;
    if (!out.PutAsciiRun(text + i, length - i, &ascii)) return false;
    i += ascii;
    if (i == length) break;
    uint32_t codePoint = text[i];
    if (IsHighSurrogate(codePoint) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      // The ++i consumes the low surrogate, and the loop's own step then moves past the pair. D83D
      // DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[++i] - 0xDC00u);
    } else if (IsHighSurrogate(codePoint) || IsLowSurrogate(codePoint)) {
      codePoint = kReplacementCharacter;
    }
    if (!PutUtf8(codePoint, out)) return false;
  }
  return true;
}

bool Utf8ToUtf16(const unsigned char* text, size_t length, Sink<WCHAR>& out) {
  return ConvertThroughLocalSink(
      out, [&](Sink<WCHAR>& sink) { return Utf8ToUtf16Into(text, length, sink); });
}

bool Utf16ToUtf8(const WCHAR* text, size_t length, Sink<char>& out) {
  return ConvertThroughLocalSink(
      out, [&](Sink<char>& sink) { return Utf16ToUtf8Into(text, length, sink); });
}

}  // namespace kernel_codepages
