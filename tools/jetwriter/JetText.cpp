/*
 * Converts UTF-8 or WTF-8 to UTF-16, and UTF-16 to the bytes Jet stores for a text. One decoder
 * serves both inputs, with a flag that admits lone surrogates, and the string conversions run it
 * character by character, handing over their result only when the entire input was good. Encoding
 * tries the compressed form where the policy and length permit it and otherwise writes two bytes
 * per unit.
 */
#include "tools/jetwriter/JetText.h"

#include <cstdint>

#include "tools/jetwriter/JetFormat.h"

namespace jetwriter {

namespace {

// One character of UTF-8, or of WTF-8 when `surrogates` is set.
bool DecodeChar(const unsigned char** p, const unsigned char* end, bool surrogates, uint32_t* cp) {
  const unsigned char* at = *p;
  const unsigned char c = *at;
  if (c < 0x80) {
    *cp = c;
    *p = at + 1;
    return true;
  }
  int extra;
  uint32_t value, min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, value = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, value = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, value = c & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // The lead byte and `extra` more must lie before `end`: with 3 bytes left, a four-byte form
  // (extra 3) is refused unread.
  if (end - at <= extra) return false;
  for (int k = 1; k <= extra; ++k) {
    if ((at[k] & 0xC0) != 0x80) return false;
    value = (value << 6) | (at[k] & 0x3F);
  }
  // `min` catches overlong forms: C0 80 decodes to 0, below the 0x80 at which two-byte forms
  // start.
  if (value < min || value > 0x10FFFF) return false;
  if (!surrogates && value >= 0xD800 && value <= 0xDFFF) return false;
  *cp = value;
  *p = at + extra + 1;
  return true;
}

bool ToUtf16(const std::string& text, bool surrogates, std::u16string* utf16) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    uint32_t cp;
    if (!DecodeChar(&p, end, surrogates, &cp)) return false;
    // A pair written as two surrogates has a form of its own: refused.
    const bool low = cp >= 0xDC00 && cp <= 0xDFFF;
    // `out` can end in a high surrogate only if that one came alone, since a four-byte character
    // leaves its low half last.
    if (low && !out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) return false;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  utf16->swap(out);
  return true;
}

}  // namespace

bool DecodeUtf8Char(const unsigned char** p, const unsigned char* end, uint32_t* cp) {
  return DecodeChar(p, end, /*surrogates=*/false, cp);
}

bool DecodeWtf8Char(const unsigned char** p, const unsigned char* end, uint32_t* cp) {
  return DecodeChar(p, end, /*surrogates=*/true, cp);
}

bool Utf8ToUtf16(const std::string& utf8, std::u16string* utf16) {
  return ToUtf16(utf8, /*surrogates=*/false, utf16);
}

bool Wtf8ToUtf16(const std::string& wtf8, std::u16string* utf16) {
  return ToUtf16(wtf8, /*surrogates=*/true, utf16);
}

namespace {

// Replaces what `bytes` held, low byte of each unit first.
void AppendPlain(const std::u16string& text, std::string* bytes) {
  bytes->resize(text.size() * 2);
  char* out = &(*bytes)[0];
  for (size_t n = 0; n < text.size(); ++n) {
    out[2 * n] = static_cast<char>(text[n] & 0xFF);
    out[2 * n + 1] = static_cast<char>(text[n] >> 8);
  }
}

// Zero is left out because a 0x00 byte is the mode switch.
bool OneByte(char16_t unit) { return unit >= 0x01 && unit <= 0xFF; }

// The compressed form, or false when a unit cannot be written in it: a
// two-byte unit whose low byte is zero would read as a switch.
bool Compress(const std::u16string& text, bool allow_toggles, std::string* bytes) {
  std::string out("\xFF\xFE", 2);
  bool one_byte_mode = true;
  for (char16_t unit : text) {
    if (OneByte(unit)) {
      if (!one_byte_mode) {
        out.push_back('\0');
        one_byte_mode = true;
      }
      out.push_back(static_cast<char>(unit));
      continue;
    }
    // Units such as U+0100 and U+0000 end here under either policy, so the caller falls back to
    // plain bytes or, after a leading U+FEFF, fails.
    if (!allow_toggles || (unit & 0xFF) == 0) return false;
    if (one_byte_mode) {
      out.push_back('\0');
      one_byte_mode = false;
    }
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  bytes->swap(out);
  return true;
}

}  // namespace

bool EncodeJetText(const std::u16string& text, TextCompression policy, std::string* bytes) {
  const bool starts_with_mark = !text.empty() && text[0] == 0xFEFF;
  if (starts_with_mark) {
    // Only the compressed form, switched to two-byte units at once, keeps it.
    return Compress(text, /*allow_toggles=*/true, bytes);
  }
  if (policy != TextCompression::kNever && !text.empty() && text.size() <= kMaxCompressedChars) {
    // Switches cost bytes: "a", U+017D, "b" takes FF FE 61 00 7D 01 00 62, 8 bytes against 6
    // plain, so it stays plain.
    std::string compressed;
    if (Compress(text, policy == TextCompression::kWithToggles, &compressed) &&
        compressed.size() < text.size() * 2) {
      bytes->swap(compressed);
      return true;
    }
  }
  AppendPlain(text, bytes);
  return true;
}

}  // namespace jetwriter
