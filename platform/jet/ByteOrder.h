#ifndef MAILMIGRATE_PLATFORM_JET_BYTEORDER_H
#define MAILMIGRATE_PLATFORM_JET_BYTEORDER_H

// Little-endian loads and stores, shared by the reader and the writer. The
// caller has checked that the bytes are there.
#include <cstdint>
#include <cstring>

namespace jet {

inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t Load24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}

inline uint32_t Load32(const uint8_t* p) { return Load24(p) | (static_cast<uint32_t>(p[3]) << 24); }

inline uint64_t Load64(const uint8_t* p) {
  return static_cast<uint64_t>(Load32(p)) | (static_cast<uint64_t>(Load32(p + 4)) << 32);
}

inline double LoadDouble(const uint8_t* p) {
  const uint64_t bits = Load64(p);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline float LoadFloat(const uint8_t* p) {
  const uint32_t bits = Load32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void Store32(uint8_t* p, uint32_t v) {
  Store16(p, v);
  Store16(p + 2, v >> 16);
}

// A page/row pointer: byte 0 the row, bytes 1-3 the page.
struct RowPointer {
  uint32_t page = 0;
  uint16_t row = 0;
};

inline RowPointer LoadRowPointer(const uint8_t* p) {
  RowPointer pointer;
  pointer.row = p[0];
  pointer.page = Load24(p + 1);
  return pointer;
}

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_BYTEORDER_H
