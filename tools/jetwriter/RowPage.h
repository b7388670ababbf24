#ifndef MAILMIGRATE_TOOLS_JETWRITER_ROWPAGE_H
#define MAILMIGRATE_TOOLS_JETWRITER_ROWPAGE_H

// One data page (type 0x01) being filled with rows: a table's rows (owner =
// the table's definition page), long values (owner "LVAL") or usage maps
// (owner 0). Rows are stored from the page end down; row n's offset word is
// at 14 + 2n and may carry the lookup and deleted flags.
#include <cstddef>
#include <cstdint>

#include "tools/jetwriter/JetFormat.h"

namespace jetwriter {

class RowPage {
 public:
  static constexpr uint32_t kLongValueOwner = 0x4C41564C;  // "LVAL" as a little-endian word

  explicit RowPage(uint32_t owner);

  // The page number, once the page has one.
  bool has_number() const { return m_hasNumber; }
  uint32_t number() const { return m_number; }
  void set_number(uint32_t number) {
    m_number = number;
    m_hasNumber = true;
  }

  size_t rows() const { return m_rows; }
  // Room for one more row of `length` bytes and its offset word.
  bool Fits(size_t length) const;
  // Adds a row (Fits must hold) and returns its row number.
  uint32_t Add(const void* data, size_t length, uint16_t flags = 0);

  // The finished page bytes (free-space field filled in).
  const uint8_t* bytes();
  // Empties the page and drops its number, keeping the owner.
  void Reset();

 private:
  uint8_t m_page[kPageSize];
  uint32_t m_owner;
  uint32_t m_number = 0;
  bool m_hasNumber = false;
  size_t m_rows = 0;
  size_t m_lowest = kPageSize;  // start of the lowest row
};

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_ROWPAGE_H
