// Code pages other than UTF-8, UTF-16 and Windows-1252, through iconv. Each
// conversion opens its own descriptor and closes it before it returns.
#include <errno.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>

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

bool IconvKnows(UINT codePage) {
  return IconvDescriptor(kNativeUtf16, CodePageName(codePage).text).IsOpen();
}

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

namespace {

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Converts the `inBytes` at `in` whole through `descriptor`, from its initial
// state and back to it, into `out` (room for `outRoom` bytes); false on any
// stop (a character it cannot convert, a cut sequence, too little room).
bool ConvertWhole(IconvDescriptor& descriptor, const char* in, size_t inBytes, char* out,
                  size_t outRoom, size_t* written) {
  descriptor.Convert(nullptr, nullptr, nullptr, nullptr);
  char* from = const_cast<char*>(in);
  size_t fromLeft = inBytes;
  char* to = out;
  size_t toLeft = outRoom;
  if (descriptor.Convert(&from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1) ||
      fromLeft != 0 ||
      descriptor.Convert(nullptr, nullptr, &to, &toLeft) == static_cast<size_t>(-1)) {
    return false;
  }
  *written = outRoom - toLeft;
  return true;
}

// The bytes of `count` units in the code page, into `bytes` (room `room`),
// when each character has a byte form of its own: the bytes convert back to
// the very same units.
bool ConvertsExactly(IconvDescriptor& forward, IconvDescriptor& backward, const WCHAR* units,
                     size_t count, char* bytes, size_t room, size_t* written) {
  WCHAR back[kChunkUnits + 8];
  size_t backBytes = 0;
  return count <= kChunkUnits &&
         ConvertWhole(forward, reinterpret_cast<const char*>(units), count * sizeof(WCHAR), bytes,
                      room, written) &&
         ConvertWhole(backward, bytes, *written, reinterpret_cast<char*>(back), sizeof back,
                      &backBytes) &&
         backBytes == count * sizeof(WCHAR) && std::memcmp(back, units, backBytes) == 0;
}

}  // namespace

bool Utf16ToIconv(UINT codePage, const WCHAR* text, size_t length, DefaultCharacter& fallback,
                  Sink<char>& out) {
  IconvDescriptor forward(CodePageName(codePage).text, kNativeUtf16);
  IconvDescriptor backward(kNativeUtf16, CodePageName(codePage).text);
  if (!forward.IsOpen() || !backward.IsOpen()) return false;
  char bytes[4 * kChunkUnits + 16];
  size_t written = 0;
  // A chunk at a time while it converts exactly (the common case), else
  // character by character, a default character for each that does not.
  for (size_t done = 0; done < length;) {
    size_t chunk = length - done < kChunkUnits ? length - done : kChunkUnits;
    if (done + chunk < length && IsHighSurrogate(text[done + chunk - 1])) --chunk;  // keep a pair
    const WCHAR* units = text + done;
    if (ConvertsExactly(forward, backward, units, chunk, bytes, sizeof bytes, &written)) {
      if (!out.PutRun(bytes, written)) return false;
      done += chunk;
      continue;
    }
    for (size_t i = 0; i < chunk;) {
      const size_t character =
          IsHighSurrogate(units[i]) && i + 1 < chunk && IsLowSurrogate(units[i + 1]) ? 2 : 1;
      if (ConvertsExactly(forward, backward, units + i, character, bytes, sizeof bytes, &written)) {
        if (!out.PutRun(bytes, written)) return false;
      } else if (!PutDefault(fallback, out)) {
        return false;
      }
      i += character;
    }
    done += chunk;
  }
  return true;
}

}  // namespace kernel_codepages
