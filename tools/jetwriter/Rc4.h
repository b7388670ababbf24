#ifndef MAILMIGRATE_TOOLS_JETWRITER_RC4_H
#define MAILMIGRATE_TOOLS_JETWRITER_RC4_H

// The RC4 stream cipher, which Jet uses to mask its header and to encode pages.
#include <cstddef>
#include <cstdint>

namespace jetwriter {

class Rc4 {
 public:
  Rc4(const uint8_t* key, size_t key_length);
  // XORs `length` bytes in place with the next bytes of the key stream.
  void Apply(uint8_t* data, size_t length);

 private:
  uint8_t state_[256];
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};

// Encodes (or decodes) one page of an encoded database in place: the key is
// the 4 little-endian bytes of `database_key` XOR `page_number`.
void EncodePage(uint32_t database_key, uint32_t page_number, uint8_t* page, size_t length);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_RC4_H
