#ifndef MAILMIGRATE_PLATFORM_POSIX_KERNEL_CODEPAGECODECS_H
#define MAILMIGRATE_PLATFORM_POSIX_KERNEL_CODEPAGECODECS_H

// The code-page converters behind MultiByteToWideChar and WideCharToMultiByte
// (CodePages.cpp). Internal to mm_kernel.
//
// Every converter reads `length` input units and hands its output, unit by
// unit, to a Sink. A converter returns false when the sink is full or the
// conversion cannot be made at all (an unknown code page); malformed input is
// never a failure: it is replaced as described per converter.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/posix/kernel/KernelPosix.h"

namespace kernel_codepages {

constexpr WCHAR kReplacementCharacter = 0xFFFD;

// Collects the output of one conversion: with a buffer, writes into it and
// refuses a unit once `capacity` units are stored; without one (null), only
// counts, which answers a length query.
template <typename Unit>
class Sink {
 public:
  Sink(Unit* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

  bool Put(Unit unit) {
    if (m_buffer != nullptr) {
      if (m_count == m_capacity) return Overflow();
      m_buffer[m_count] = unit;
    }
    ++m_count;
    return true;
  }

  // Puts `count` units of `from`, each converted to Unit; all or none.
  template <typename From>
  bool PutRun(const From* from, size_t count) {
    if (m_buffer != nullptr) {
      if (m_capacity - m_count < count) return Overflow();
      Unit* to = m_buffer + m_count;
      for (size_t i = 0; i < count; ++i) to[i] = static_cast<Unit>(from[i]);
    }
    m_count += count;
    return true;
  }

  // Puts the units of `from` that lie below 0x80, from its start up to the
  // first one that does not (at most `count`), each converted to Unit, and
  // sets `run` to their number; false when they do not fit.
  template <typename From>
  bool PutAsciiRun(const From* from, size_t count, size_t* run);

  // The units stored (or counted) so far.
  size_t Count() const { return m_count; }
  // True once a unit was refused for want of room.
  bool Overflowed() const { return m_overflowed; }

 private:
  bool Overflow() {
    m_overflowed = true;
    return false;
  }

  Unit* m_buffer;
  size_t m_capacity;
  size_t m_count = 0;
  bool m_overflowed = false;
};

// The number of units below 0x80 at the start of `text` (at most `length`).
template <typename Unit>
size_t AsciiRun(const Unit* text, size_t length) {
  // Thirty-two bytes at a time, then eight, then unit by unit.
  constexpr size_t kPerWord = sizeof(uint64_t) / sizeof(Unit);
  constexpr uint64_t kHighBits = sizeof(Unit) == 1 ? 0x8080808080808080ull : 0xFF80FF80FF80FF80ull;
  size_t run = 0;
  while (length - run >= 4 * kPerWord) {
    uint64_t words[4];
    std::memcpy(words, text + run, sizeof words);
    if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
    run += 4 * kPerWord;
  }
  while (length - run >= kPerWord) {
    uint64_t word;
    std::memcpy(&word, text + run, sizeof word);
    if ((word & kHighBits) != 0) break;
    run += kPerWord;
  }
  while (run < length && text[run] < 0x80) ++run;
  return run;
}

template <typename Unit>
template <typename From>
bool Sink<Unit>::PutAsciiRun(const From* from, size_t count, size_t* run) {
  if (m_buffer == nullptr || m_capacity - m_count < count) {
    *run = AsciiRun(from, count);
    return PutRun(from, *run);
  }
  // With room for every unit: test and store in one pass, sixteen units at a
  // time (a block the compiler turns into vector instructions), then one by
  // one. Nothing past the run is stored.
  constexpr size_t kBlock = 16;
  Unit* to = m_buffer + m_count;
  size_t done = 0;
  constexpr uint64_t kHighBits = sizeof(From) == 1 ? 0x8080808080808080ull : 0xFF80FF80FF80FF80ull;
  while (count - done >= kBlock) {
    // Local copies: the compiler need not fear that `to` overlaps `from`.
    From block[kBlock];
    std::memcpy(block, from + done, sizeof block);
    uint64_t words[sizeof block / (sizeof(uint64_t))];
    std::memcpy(words, block, sizeof block);
    uint64_t any = 0;
    for (const uint64_t word : words) any |= word;
    if ((any & kHighBits) != 0) break;
    Unit converted[kBlock];
    for (size_t k = 0; k < kBlock; ++k) converted[k] = static_cast<Unit>(block[k]);
    std::memcpy(to + done, converted, sizeof converted);
    done += kBlock;
  }
  while (done < count && from[done] < 0x80) {
    to[done] = static_cast<Unit>(from[done]);
    ++done;
  }
  m_count += done;
  *run = done;
  return true;
}

// How characters a code page cannot hold are written: as `bytes` (the
// caller's default character, or "?"), noting each use in `used`.
struct DefaultCharacter {
  const char* bytes;
  size_t length;
  bool used;
};

// Writes the default character once and notes its use.
inline bool PutDefault(DefaultCharacter& fallback, Sink<char>& out) {
  fallback.used = true;
  for (size_t i = 0; i < fallback.length; ++i) {
    if (!out.Put(fallback.bytes[i])) return false;
  }
  return true;
}

// Runs `convert` on a local copy of `out` and hands the sink's state back: the
// copy keeps that state out of memory the output may alias.
template <typename Unit, typename Convert>
bool ConvertThroughLocalSink(Sink<Unit>& out, Convert convert) {
  Sink<Unit> local = out;
  const bool converted = convert(local);
  out = local;
  return converted;
}

// UTF-8: an ill-formed sequence (stray continuation byte, overlong form,
// surrogate, value above U+10FFFF, sequence cut short) becomes one U+FFFD for
// each maximal ill-formed prefix; the byte that ends the prefix starts anew.
bool Utf8ToUtf16(const unsigned char* text, size_t length, Sink<WCHAR>& out);
// Surrogate pairs become one four-byte sequence; a lone surrogate becomes the
// sequence of U+FFFD.
bool Utf16ToUtf8(const WCHAR* text, size_t length, Sink<char>& out);

// Windows-1252 as Windows defines it: every byte maps, the five bytes the code
// page leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) to the code points of the
// same value, and back.
bool Cp1252ToUtf16(const unsigned char* text, size_t length, Sink<WCHAR>& out);
// One default character for each character outside the code page (a surrogate
// pair is one character).
bool Utf16ToCp1252(const WCHAR* text, size_t length, DefaultCharacter& fallback, Sink<char>& out);

// UTF-16 little-endian bytes; an odd last byte becomes U+FFFD. Units pass
// unchanged, unpaired surrogates included.
bool Utf16LeToUtf16(const unsigned char* text, size_t length, Sink<WCHAR>& out);
bool Utf16ToUtf16Le(const WCHAR* text, size_t length, Sink<char>& out);

// True when iconv knows "CP<codePage>".
bool IconvKnows(UINT codePage);

// Any code page that iconv knows as "CP<codePage>"; false when it knows none.
// A byte sequence iconv rejects becomes U+FFFD (one for each byte it stops
// at); a character the code page cannot hold becomes the default character,
// and so does one whose bytes do not convert back to it (iconv maps some
// characters onto another's bytes).
bool IconvToUtf16(UINT codePage, const unsigned char* text, size_t length, Sink<WCHAR>& out);
bool Utf16ToIconv(UINT codePage, const WCHAR* text, size_t length, DefaultCharacter& fallback,
                  Sink<char>& out);

}  // namespace kernel_codepages

#endif  // MAILMIGRATE_PLATFORM_POSIX_KERNEL_CODEPAGECODECS_H
