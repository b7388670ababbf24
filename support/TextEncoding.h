#ifndef MAILMIGRATE_SUPPORT_TEXTENCODING_H
#define MAILMIGRATE_SUPPORT_TEXTENCODING_H

#include <cstddef>
#include <string>

#include "platform/kernel.h"

// A UTF-16 text, as the wide calls of the platform take it.
typedef std::basic_string<WCHAR> WideString;

// Converts text between code pages by way of UTF-16. Owns one UTF-16 buffer
// (filled by FromMultiByte) and one byte buffer (filled by ToMultiByte); each
// conversion that succeeds replaces its target buffer with one of exactly the
// needed size plus a terminator.
class CTextConverter {
 public:
  CTextConverter();
  ~CTextConverter();
  CTextConverter(const CTextConverter&) = delete;
  CTextConverter& operator=(const CTextConverter&) = delete;

  // `text` NUL-terminated (null is the empty string), in `codePage`.
  bool FromMultiByte(const char* text, UINT codePage);
  // The wide buffer's text into `codePage`, only when every character has a
  // byte form of its own there (no default character, no best fit): false,
  // and the narrow buffer as it was, otherwise.
  bool ToMultiByte(UINT codePage);
  bool FromAnsi(const char* text);
  // The narrow buffer as NUL-terminated UTF-8, owned by the converter and valid
  // until its next ToMultiByte/ToUtf8 or its destruction; null on failure.
  const char* ToUtf8();

  // The buffers as they stand (null before their first fill), for callers
  // that read the converted text; sizes count code units / bytes including the
  // terminator, 0 while the buffer is null.
  const WCHAR* WideBuffer() const { return m_wide; }
  size_t WideBufferSize() const { return m_wideSize; }
  const char* NarrowBuffer() const { return m_narrow; }
  size_t NarrowBufferSize() const { return m_narrowSize; }

 private:
  WCHAR* m_wide = nullptr;
  char* m_narrow = nullptr;
  size_t m_wideSize = 0;
  size_t m_narrowSize = 0;
};

// The UTF-8 form of a NUL-terminated ANSI text (null is the empty string);
// empty on any failure.
std::string AnsiToUtf8(const char* text);

// The UTF-8 form of the `length` UTF-16 units at `text`, every one of them
// taken: a NUL unit is a zero byte like any other character, and a surrogate
// pair is its four-byte sequence. An unpaired surrogate has no UTF-8 form and
// becomes U+FFFD, the one character that is not the text's own. `text` may be
// null when `length` is 0. May throw std::bad_alloc.
std::string WholeUtf16ToUtf8(const WCHAR* text, size_t length);

// Exact conversions between UTF-16 and UTF-8 for names (file paths), which
// must come back unchanged: false, with the output empty, when `text` is not
// well-formed (an unpaired surrogate; UTF-8 that Utf8SequenceLength refuses)
// or holds a NUL. May throw std::bad_alloc.
bool WideToUtf8Exactly(const WCHAR* text, size_t length, std::string* utf8);
bool Utf8ToWideExactly(const std::string& text, WideString* wide);

// The UTF-16 form of a NUL-terminated text in the ANSI code page (null is
// the empty string); false, with the output empty, when it cannot be
// converted. May throw std::bad_alloc.
bool AnsiToWide(const char* text, WideString* wide);

// The `length` UTF-16 units at `text` in the ANSI code page when that
// conversion is exact: every character, NUL included, has a byte form of its
// own (no default character written, no best-fit mapping), so the bytes read
// back as the same text. Otherwise, and when the ANSI code page cannot be
// asked, the text's UTF-8 form as WholeUtf16ToUtf8 gives it, so no character
// is lost either way. `*inAnsi`, when given, tells which of the two it is (an
// empty text is in both). May throw std::bad_alloc.
std::string ExactAnsiOrUtf8(const WCHAR* text, size_t length, bool* inAnsi = nullptr);

// The length of the well-formed UTF-8 sequence at text[at] (at < size), 0
// when the bytes there are none: no overlong form, no surrogate, nothing past
// U+10FFFF.
size_t Utf8SequenceLength(const std::string& text, size_t at);

// True when every byte of `text` is part of a well-formed UTF-8 sequence.
bool IsUtf8(const std::string& text);

// `text` as UTF-8: its well-formed UTF-8 sequences as they are, every run of
// other bytes decoded from the ANSI code page (U+FFFD for each byte of a run
// that cannot be decoded). A run reads the ANSI code page's characters whole:
// the byte after a lead byte (IsDBCSLeadByteEx), unless NUL, belongs to the
// run even when it is ASCII, as 0x5C of 0x83 0x5C (U+30BD in code page 932).
// May throw std::bad_alloc.
std::string Utf8WithAnsiRunsDecoded(const std::string& text);

#endif  // MAILMIGRATE_SUPPORT_TEXTENCODING_H
