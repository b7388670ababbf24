// MultiByteToWideChar and WideCharToMultiByte: argument checks and the choice
// of converter (kernel_codepage_*.cpp); the ANSI code page and the lead bytes
// of the double-byte code pages.
#include <climits>
#include <cstring>

#include "platform/posix/kernel/CodePageCodecs.h"
#include "platform/posix/kernel/KernelPosix.h"

using kernel_codepages::DefaultCharacter;
using kernel_codepages::Sink;

namespace {

static_assert(MAILMIGRATE_ANSI_CODEPAGE != CP_ACP && MAILMIGRATE_ANSI_CODEPAGE != CP_UTF16LE,
              "the ANSI code page must be a byte code page");

enum class Converter { kUtf8, kUtf16Le, kCp1252, kIconv };

UINT ActualCodePage(UINT codePage) {
  return codePage == CP_ACP ? static_cast<UINT>(MAILMIGRATE_ANSI_CODEPAGE) : codePage;
}

Converter ConverterFor(UINT actualCodePage) {
  switch (actualCodePage) {
    case CP_UTF8:
      return Converter::kUtf8;
    case CP_UTF16LE:
      return Converter::kUtf16Le;
    case 1252:
      return Converter::kCp1252;
    default:
      return Converter::kIconv;
  }
}

// The units a NUL-terminated text holds, its terminator included.
size_t TerminatedLength(LPCWSTR text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length + 1;
}

// The code pages for which Windows requires the flags to be 0.
bool TakesNoFlags(UINT actualCodePage) {
  return actualCodePage == 42 || (actualCodePage >= 50220 && actualCodePage <= 50229) ||
         (actualCodePage >= 57002 && actualCodePage <= 57011) || actualCodePage == 65000;
}

// A failure, with its reason for GetLastError.
int Failure(DWORD error) {
  SetLastError(error);
  return 0;
}

// The Windows result: the units written (or needed); 0 for a failure (a full
// buffer, or a code page there is no converter for) and for a count an int
// cannot hold.
template <typename Unit>
int Result(bool converted, const Sink<Unit>& sink) {
  if (!converted) {
    return Failure(sink.Overflowed() ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
  }
  if (sink.Count() == 0 || sink.Count() > static_cast<size_t>(INT_MAX)) {
    return Failure(ERROR_INVALID_PARAMETER);
  }
  return static_cast<int>(sink.Count());
}

// True when the conversions take `actualCodePage` as a byte code page.
bool IsByteCodePage(UINT actualCodePage) {
  switch (ConverterFor(actualCodePage)) {
    case Converter::kUtf8:
    case Converter::kCp1252:
      return true;
    case Converter::kUtf16Le:
      return false;
    case Converter::kIconv:
      break;
  }
  return kernel_codepages::IconvKnows(actualCodePage);
}

bool InRange(BYTE byte, BYTE first, BYTE last) { return byte >= first && byte <= last; }

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out,
                        int outSize) {
  if (text == nullptr || length == 0 || length < -1 || outSize < 0 ||
      (outSize > 0 && out == nullptr)) {
    return Failure(ERROR_INVALID_PARAMETER);
  }
  if (flags != 0) return Failure(ERROR_INVALID_FLAGS);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const size_t count = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
  Sink<WCHAR> sink(outSize > 0 ? out : nullptr, static_cast<size_t>(outSize));
  const UINT actual = ActualCodePage(codePage);
  bool converted = false;
  switch (ConverterFor(actual)) {
    case Converter::kUtf8:
      converted = kernel_codepages::Utf8ToUtf16(bytes, count, sink);
      break;
    case Converter::kUtf16Le:
      converted = kernel_codepages::Utf16LeToUtf16(bytes, count, sink);
      break;
    case Converter::kCp1252:
      converted = kernel_codepages::Cp1252ToUtf16(bytes, count, sink);
      break;
    case Converter::kIconv:
      converted = kernel_codepages::IconvToUtf16(actual, bytes, count, sink);
      break;
  }
  return Result(converted, sink);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out,
                        int outSize, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (text == nullptr || length == 0 || length < -1 || outSize < 0 ||
      (outSize > 0 && out == nullptr)) {
    return Failure(ERROR_INVALID_PARAMETER);
  }
  const UINT actual = ActualCodePage(codePage);
  const Converter converter = ConverterFor(actual);
  // As on Windows, the Unicode encodings hold every character and take no
  // default character; they, and a few other code pages, take no flags.
  const bool unicode = converter == Converter::kUtf8 || converter == Converter::kUtf16Le;
  const DWORD allowedFlags = unicode || TakesNoFlags(actual) ? 0 : WC_NO_BEST_FIT_CHARS;
  if ((flags & ~allowedFlags) != 0) return Failure(ERROR_INVALID_FLAGS);
  if (unicode && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
    return Failure(ERROR_INVALID_PARAMETER);
  }

  const size_t count = length == -1 ? TerminatedLength(text) : static_cast<size_t>(length);
  Sink<char> sink(outSize > 0 ? out : nullptr, static_cast<size_t>(outSize));
  DefaultCharacter fallback{defaultChar != nullptr ? defaultChar : "?", 1, false};
  bool converted = false;
  switch (converter) {
    case Converter::kUtf8:
      converted = kernel_codepages::Utf16ToUtf8(text, count, sink);
      break;
    case Converter::kUtf16Le:
      converted = kernel_codepages::Utf16ToUtf16Le(text, count, sink);
      break;
    case Converter::kCp1252:
      converted = kernel_codepages::Utf16ToCp1252(text, count, fallback, sink);
      break;
    case Converter::kIconv:
      converted = kernel_codepages::Utf16ToIconv(actual, text, count, fallback, sink);
      break;
  }
  const int result = Result(converted, sink);
  if (result != 0 && usedDefaultChar != nullptr) *usedDefaultChar = fallback.used ? TRUE : FALSE;
  return result;
}

UINT GetACP() { return static_cast<UINT>(MAILMIGRATE_ANSI_CODEPAGE); }

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
  const UINT actual = ActualCodePage(codePage);
  switch (actual) {
    case 932:
      return InRange(testChar, 0x81, 0x9F) || InRange(testChar, 0xE0, 0xFC) ? TRUE : FALSE;
    case 936:
    case 949:
    case 950:
      return InRange(testChar, 0x81, 0xFE) ? TRUE : FALSE;
    case 1361:
      return InRange(testChar, 0x84, 0xD3) || InRange(testChar, 0xD8, 0xDE) ||
                     InRange(testChar, 0xE0, 0xF9)
                 ? TRUE
                 : FALSE;
    default:
      break;
  }
  if (!IsByteCodePage(actual)) Failure(ERROR_INVALID_PARAMETER);
  return FALSE;
}

LPSTR CharNextExA(WORD codePage, LPCSTR current, DWORD /*flags*/) {
  if (current == nullptr) return nullptr;
  auto* at = const_cast<LPSTR>(current);
  if (*at == '\0') return at;
  if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(*at)) && at[1] != '\0') return at + 2;
  return at + 1;
}
