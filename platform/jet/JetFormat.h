#ifndef MAILMIGRATE_PLATFORM_JET_JETFORMAT_H
#define MAILMIGRATE_PLATFORM_JET_JETFORMAT_H

// The places of fields that differ between Jet 3 and Jet 4 files.
#include <cstdint>

namespace jet {

struct Format {
  int version;         // 3 or 4
  uint32_t page_size;  // bytes

  // Data pages.
  uint32_t data_row_count;    // 2-byte row count
  uint32_t data_row_offsets;  // first 2-byte row offset word

  // Table definition (offsets into the joined definition buffer).
  uint32_t tdef_row_count;  // 4-byte count of the table's live rows, as last written
  uint32_t tdef_max_columns;
  uint32_t tdef_variable_slots;
  uint32_t tdef_column_count;
  uint32_t tdef_real_index_count;
  uint32_t tdef_used_pages;
  uint32_t tdef_real_indexes;  // first real-index entry
  uint32_t real_index_entry;   // bytes per real-index entry
  uint32_t column_block;       // bytes per column block
  uint32_t name_length_bytes;  // 2 (UCS-2 names) or 1 (code-page names)

  // Column block fields.
  uint32_t col_type;
  uint32_t col_number;
  uint32_t col_variable_index;
  uint32_t col_flags;
  uint32_t col_fixed_offset;
  uint32_t col_length;
  bool has_precision;  // precision at 11, scale at 12 (Jet 4)

  // Rows.
  uint32_t row_count_bytes;   // column count at the start, variable slot count in the trailer
  uint32_t row_offset_bytes;  // bytes per variable offset entry
};

inline constexpr Format kJet4Format = {
    4, 4096, 12, 14, 16, 41, 43, 45, 51, 55, 63, 12, 25, 2, 0, 5, 7, 15, 21, 23, true, 2, 2,
};

inline constexpr Format kJet3Format = {
    3, 2048, 8, 10, 12, 21, 23, 25, 31, 35, 43, 8, 18, 1, 0, 1, 3, 13, 14, 16, false, 1, 1,
};

// Page types (byte 0 of a page).
inline constexpr uint8_t kDataPage = 0x01;
inline constexpr uint8_t kTableDefinitionPage = 0x02;
inline constexpr uint8_t kUsageBitmapPage = 0x05;

// Row offset word flags.
inline constexpr uint16_t kRowDeleted = 0x8000;
inline constexpr uint16_t kRowLookup = 0x4000;
inline constexpr uint16_t kRowOffsetMask = 0x1FFF;

// Column flags.
inline constexpr uint8_t kColumnFixed = 0x01;
inline constexpr uint8_t kColumnLongAutonumber = 0x04;
inline constexpr uint8_t kColumnGuidAutonumber = 0x40;

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_JETFORMAT_H
