#ifndef MAILMIGRATE_TOOLS_JETWRITER_JETTEXT_H
#define MAILMIGRATE_TOOLS_JETWRITER_JETTEXT_H

// Text as Jet 4 stores it: UTF-16LE, or "compressed" (FF FE, then one byte
// per character, with a 0x00 byte switching between one-byte characters and
// two-byte units).
#include <cstddef>
#include <cstdint>
#include <string>

namespace jetwriter {

enum class TextCompression {
  kNever,       // always plain UTF-16LE
  kLatin1Only,  // compressed when every character is U+0001..U+00FF (as Access does)
  kWithToggles  // also mixes one-byte runs and two-byte runs
};

// Decodes the one well-formed UTF-8 character at `*p` (before `end`) into
// `*cp` and moves `*p` past it. False, with `*p` left where it was, when the
// bytes there are not one (overlong forms, encoded surrogates and values past
// U+10FFFF included).
bool DecodeUtf8Char(const unsigned char** p, const unsigned char* end, uint32_t* cp);

// UTF-8 to UTF-16; false on input that is not well-formed UTF-8 (overlong
// forms, encoded surrogates and values past U+10FFFF included).
bool Utf8ToUtf16(const std::string& utf8, std::u16string* utf16);

// WTF-8: UTF-8 in which a surrogate that is not half of a pair (a lone
// surrogate, as UTF-16 text may hold) is written in the three-byte form of
// its value, ED A0..BF xx. A pair always takes the four-byte form of its
// character: a high surrogate's three bytes directly before a low one's are
// not WTF-8.

// As DecodeUtf8Char, but also takes the three-byte form of a surrogate,
// U+D800..U+DFFF, as that value.
bool DecodeWtf8Char(const unsigned char** p, const unsigned char* end, uint32_t* cp);

// WTF-8 to UTF-16, each lone surrogate as that one unit; false on input that
// is not WTF-8 (a surrogate pair in two three-byte forms included).
bool Wtf8ToUtf16(const std::string& wtf8, std::u16string* utf16);

// The stored bytes of a text. Compression is used when `policy` allows it,
// the text has at most kMaxCompressedChars units and the result is shorter.
// False (and `bytes` untouched) only for a text that no form stores exactly:
// one that starts with U+FEFF (whose plain bytes read as the compression
// mark) and also holds a unit with a zero low byte.
bool EncodeJetText(const std::u16string& text, TextCompression policy, std::string* bytes);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_JETTEXT_H
