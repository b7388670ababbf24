#ifndef MAILMIGRATE_SUPPORT_SHA256_H
#define MAILMIGRATE_SUPPORT_SHA256_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4) of bytes handed over in pieces of any size.
class CSha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  CSha256();
  void Update(const void* data, size_t length);
  // The digest of everything handed over; the object is spent afterwards.
  Digest Finish();
  // Finish as 64 lower-case hex digits.
  std::string HexDigest();

 private:
  void Blocks(const uint8_t* blocks, size_t count);
  void Block(const uint8_t* block);

  uint32_t m_state[8];
  uint8_t m_pending[64];
  size_t m_pendingLength = 0;
  uint64_t m_totalLength = 0;
};

// The digest of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);

#endif  // MAILMIGRATE_SUPPORT_SHA256_H
