#ifndef MAILMIGRATE_PLATFORM_JET_LONGVALUE_H
#define MAILMIGRATE_PLATFORM_JET_LONGVALUE_H

// Memo and OLE values. In the row they are a 12-byte field: a 4-byte word
// (kind in the top two bits, length in the low 30), a row pointer and 4 more
// bytes. Kind 0x80: the data follows the field. 0x40: the data is the one
// row the pointer names. 0x00: a chain of rows, each a 4-byte pointer to the
// next (0 on the last) and a part of the data. Long-value rows live on
// "LVAL" data pages.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/jet/JetDatabase.h"
#include "platform/jet/PageReader.h"

namespace jet {

// Receives a long value's bytes in order.
class LongValueSink {
 public:
  virtual ~LongValueSink() = default;
  // Called once before the first Append with the value's stated length.
  virtual void Reserve(size_t length) = 0;
  virtual void Append(const uint8_t* bytes, size_t length) = 0;
};

// Collects the bytes in a vector (cleared first).
class ByteSink : public LongValueSink {
 public:
  explicit ByteSink(std::vector<uint8_t>* bytes) : m_bytes(bytes) { m_bytes->clear(); }
  void Reserve(size_t length) override { m_bytes->reserve(length); }
  void Append(const uint8_t* bytes, size_t length) override {
    m_bytes->insert(m_bytes->end(), bytes, bytes + length);
  }

 private:
  std::vector<uint8_t>* m_bytes;
};

// Reads the value the field at `field` (`length` bytes, as found in the row)
// describes, completely, into `sink`. An empty field is an empty value.
// kDamaged when the field is malformed, claims more bytes than the file
// holds, or its rows do not add up to exactly its length (a chain that loops
// or ends early); the sink may then hold part of the value.
Error ReadLongValue(PageReader& pages, const uint8_t* field, size_t length, LongValueSink* sink);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_LONGVALUE_H
