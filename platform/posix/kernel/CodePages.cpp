// MultiByteToWideChar and WideCharToMultiByte: argument checks and the choice
// of converter (kernel_codepage_*.cpp).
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

// The Windows result: the units written (or needed), 0 for a failure and for a
// count an int cannot hold.
int Result(bool converted, size_t count) {
  if (!converted || count == 0 || count > static_cast<size_t>(INT_MAX)) return 0;
  return static_cast<int>(count);
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out,
                        int outSize) {
  if (flags != 0 || text == nullptr || length == 0 || length < -1 || outSize < 0 ||
      (outSize > 0 && out == nullptr)) {
    return 0;
  }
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
  return Result(converted, sink.Count());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out,
                        int outSize, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (flags != 0 || text == nullptr || length == 0 || length < -1 || outSize < 0 ||
      (outSize > 0 && out == nullptr)) {
    return 0;
  }
  const UINT actual = ActualCodePage(codePage);
  const Converter converter = ConverterFor(actual);
  // As on Windows, the Unicode encodings hold every character and take no
  // default character.
  const bool unicode = converter == Converter::kUtf8 || converter == Converter::kUtf16Le;
  if (unicode && (defaultChar != nullptr || usedDefaultChar != nullptr)) return 0;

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
  const int result = Result(converted, sink.Count());
  if (result != 0 && usedDefaultChar != nullptr) *usedDefaultChar = fallback.used ? TRUE : FALSE;
  return result;
}
