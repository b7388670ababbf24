#ifndef MAILMIGRATE_SUPPORT_TEXTENCODING_H
#define MAILMIGRATE_SUPPORT_TEXTENCODING_H

#include <string>

#include "platform/kernel.h"

// Converts text between code pages by way of UTF-16. Owns one UTF-16 buffer
// (filled by FromMultiByte) and one byte buffer (filled by ToMultiByte); each
// conversion replaces its target buffer with one of exactly the needed size
// plus a terminator.
class CTextConverter {
 public:
  CTextConverter();
  ~CTextConverter();
  CTextConverter(const CTextConverter&) = delete;
  CTextConverter& operator=(const CTextConverter&) = delete;

  // `text` NUL-terminated (null is the empty string), in `codePage`.
  bool FromMultiByte(const char* text, UINT codePage);
  // The wide buffer's text into `codePage`.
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

// The UTF-16 text up to its first NUL (and at most its first `length` units,
// when `length` is not negative) converted to `codePage`; characters the code
// page cannot hold become its default character. Empty for a null text and on
// any failure.
std::string WideToMultiByte(const WCHAR* text, UINT codePage, int length = -1);

#endif  // MAILMIGRATE_SUPPORT_TEXTENCODING_H
