#ifndef MAILMIGRATE_PLATFORM_JET_TEXTCODEC_H
#define MAILMIGRATE_PLATFORM_JET_TEXTCODEC_H

// Text as Jet files store it, decoded to UTF-16.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/jet/JetDatabase.h"

namespace jet {

using AnsiDecoder = std::function<std::u16string(const char* bytes, size_t length)>;

// Code-page text (Jet 3) through `decoder`; Windows-1252 when it is empty.
std::u16string DecodeAnsi(const AnsiDecoder& decoder, const char* bytes, size_t length);

// Windows-1252, its five unassigned bytes mapped to the C1 controls of the
// same value, as Windows maps them.
std::u16string DecodeCp1252(const char* bytes, size_t length);

// A Jet 4 text or memo value: UTF-16LE (surrogates kept as stored), or, when
// it starts FF FE, the compressed form: one byte per character, where a 0x00
// byte at the start of a unit switches between one-byte and two-byte units.
// The bytes may arrive in pieces of any size.
class Jet4TextDecoder {
 public:
  // Decodes into `text`, which it clears.
  explicit Jet4TextDecoder(std::u16string* text);
  // Reserves room for a value of `length` bytes.
  void Reserve(size_t length);
  void Append(const uint8_t* bytes, size_t length);
  // kDamaged when the value ends inside a two-byte unit.
  Error Finish();

 private:
  void Unit(uint8_t byte);
  // The compressed form after the marker: runs of units at once.
  void AppendCompressed(const uint8_t* bytes, size_t length);

  std::u16string* m_text;
  size_t m_reserved = 0;  // the stated length
  size_t m_seen = 0;      // bytes appended so far
  uint8_t m_first = 0;    // the first byte, until the second decides the form
  bool m_compressed = false;
  bool m_oneByteUnits = true;  // compressed form: the current unit size
  bool m_haveLow = false;      // a two-byte unit's first byte is pending
  uint8_t m_low = 0;
};

// The whole value at once.
Error DecodeJet4Text(const uint8_t* bytes, size_t length, std::u16string* text);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_TEXTCODEC_H
