#ifndef MAILMIGRATE_PLATFORM_JET_ROWVIEW_H
#define MAILMIGRATE_PLATFORM_JET_ROWVIEW_H

// Finds each column's bytes in one stored row.
//
// A row starts with its column count and the fixed area; the variable data
// follows; it ends, read backwards, with the null mask (one bit per column
// number, 1 = not NULL, the value itself for booleans), the variable slot
// count, in Jet 3 the jump bytes, and one offset per slot plus the end of the
// variable data. A row written before columns were added has fewer columns
// and slots than the definition: the missing ones are NULL.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetFormat.h"
#include "platform/jet/TableDefinition.h"

namespace jet {

struct Field {
  enum class Kind { kNull, kBoolean, kBytes };
  Kind kind = Kind::kNull;
  bool boolean = false;  // kBoolean
  size_t offset = 0;     // kBytes: in the row
  size_t length = 0;
};

// Bytes a fixed column takes in the fixed area.
size_t FixedColumnSize(const Column& column);

class RowView {
 public:
  // Reads the row's trailer; kDamaged when it does not fit the row. The row
  // bytes must outlive the view's use.
  Error Parse(const Format& format, const TableDefinition& definition, const uint8_t* row,
              size_t length);
  // The field of column `index` of the definition; kDamaged when its bytes
  // lie outside the row.
  Error Get(const TableDefinition& definition, size_t index, Field* field) const;

  const uint8_t* data() const { return m_row; }

 private:
  const uint8_t* m_row = nullptr;
  size_t m_length = 0;
  size_t m_fixedStart = 0;  // first byte of the fixed area
  size_t m_dataEnd = 0;     // first byte of the trailer (offsets, counts, mask)
  uint32_t m_columnCount = 0;
  const uint8_t* m_nullMask = nullptr;
  size_t m_slotCount = 0;
  std::vector<uint32_t> m_offsets;  // m_slotCount + 1 entries, the last the end of the data
};

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_ROWVIEW_H
