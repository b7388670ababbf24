#ifndef MAILMIGRATE_TOOLS_JETWRITER_SHA256_H
#define MAILMIGRATE_TOOLS_JETWRITER_SHA256_H

// SHA-256 (FIPS 180-4), for the digests in a legacy store's expected rows.
#include <cstddef>
#include <cstdint>
#include <string>

namespace jetwriter {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t length);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);

  uint32_t state_[8];
  uint8_t pending_[64];
  size_t pending_length_ = 0;
  uint64_t total_length_ = 0;
};

std::string Sha256Hex(const std::string& bytes);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_SHA256_H
