// Code pages other than UTF-8, UTF-16 and Windows-1252, through iconv. Each
// conversion opens its own descriptor and closes it before it returns.
#include <errno.h>
#include <iconv.h>

#include <cstdio>

#include "platform/posix/kernel/CodePageCodecs.h"

namespace kernel_codepages {

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char* kNativeUtf16 = "UTF-16BE";
#else
constexpr const char* kNativeUtf16 = "UTF-16LE";
#endif

constexpr size_t kChunkUnits = 1024;

// One iconv descriptor, closed with the object.
class IconvDescriptor {
 public:
  IconvDescriptor(const char* to, const char* from) : m_descriptor(iconv_open(to, from)) {}
  ~IconvDescriptor() {
    if (IsOpen()) iconv_close(m_descriptor);
  }
  IconvDescriptor(const IconvDescriptor&) = delete;
  IconvDescriptor& operator=(const IconvDescriptor&) = delete;

  // iconv_open(3) reports failure as (iconv_t)-1, an integer cast by definition.
  bool IsOpen() const {
    return m_descriptor != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  }

  // iconv(3): converts as much as fits; (size_t)-1 with errno on a stop.
  size_t Convert(char** in, size_t* inLeft, char** out, size_t* outLeft) {
    return iconv(m_descriptor, in, inLeft, out, outLeft);
  }

 private:
  iconv_t m_descriptor;
};

// The iconv name of a Windows code page number.
struct CodePageName {
  explicit CodePageName(UINT codePage) { std::snprintf(text, sizeof text, "CP%u", codePage); }
  char text[16];
};

}  // namespace

bool IconvToUtf16(UINT codePage, const unsigned char* text, size_t length, Sink<WCHAR>& out) {
  IconvDescriptor descriptor(kNativeUtf16, CodePageName(codePage).text);
  if (!descriptor.IsOpen()) return false;
  char* in = const_cast<char*>(reinterpret_cast<const char*>(text));
  size_t inLeft = length;
  WCHAR chunk[kChunkUnits];
  bool flushed = false;
  while (!flushed) {
    char* chunkEnd = reinterpret_cast<char*>(chunk);
    size_t chunkLeft = sizeof chunk;
    // With the input used up, one more call writes what the shift state holds.
    const bool atEnd = inLeft == 0;
    const size_t result = atEnd ? descriptor.Convert(nullptr, nullptr, &chunkEnd, &chunkLeft)
                                : descriptor.Convert(&in, &inLeft, &chunkEnd, &chunkLeft);
    const int error = result == static_cast<size_t>(-1) ? errno : 0;
    const size_t produced = (sizeof chunk - chunkLeft) / sizeof(WCHAR);
    for (size_t i = 0; i < produced; ++i) {
      if (!out.Put(chunk[i])) return false;
    }
    if (error == 0) {
      flushed = atEnd;
    } else if (error == EILSEQ && inLeft > 0) {
      if (!out.Put(kReplacementCharacter)) return false;
      ++in;
      --inLeft;
    } else if (error == EINVAL && !atEnd) {  // the input ends inside a sequence
      if (!out.Put(kReplacementCharacter)) return false;
      inLeft = 0;
    } else if (error != E2BIG) {
      return false;
    }
  }
  return true;
}

bool Utf16ToIconv(UINT codePage, const WCHAR* text, size_t length, DefaultCharacter& fallback,
                  Sink<char>& out) {
  IconvDescriptor descriptor(CodePageName(codePage).text, kNativeUtf16);
  if (!descriptor.IsOpen()) return false;
  char* in = const_cast<char*>(reinterpret_cast<const char*>(text));
  size_t inLeft = length * sizeof(WCHAR);
  char chunk[4 * kChunkUnits];
  bool flushed = false;
  while (!flushed) {
    char* chunkEnd = chunk;
    size_t chunkLeft = sizeof chunk;
    const bool atEnd = inLeft == 0;
    const size_t result = atEnd ? descriptor.Convert(nullptr, nullptr, &chunkEnd, &chunkLeft)
                                : descriptor.Convert(&in, &inLeft, &chunkEnd, &chunkLeft);
    const int error = result == static_cast<size_t>(-1) ? errno : 0;
    for (const char* byte = chunk; byte != chunkEnd; ++byte) {
      if (!out.Put(*byte)) return false;
    }
    if (error == 0) {
      flushed = atEnd;
    } else if (error == EILSEQ && inLeft >= sizeof(WCHAR)) {
      // A character the code page cannot hold, or an unpaired surrogate: one
      // default character for the whole character.
      const WCHAR* unit = reinterpret_cast<const WCHAR*>(in);
      size_t skip = sizeof(WCHAR);
      if (*unit >= 0xD800 && *unit <= 0xDBFF && inLeft >= 2 * sizeof(WCHAR) && unit[1] >= 0xDC00 &&
          unit[1] <= 0xDFFF) {
        skip = 2 * sizeof(WCHAR);
      }
      if (!PutDefault(fallback, out)) return false;
      in += skip;
      inLeft -= skip;
    } else if (error == EINVAL && !atEnd) {  // a high surrogate at the very end
      if (!PutDefault(fallback, out)) return false;
      inLeft = 0;
    } else if (error != E2BIG) {
      return false;
    }
  }
  return true;
}

}  // namespace kernel_codepages
