/*
 * Builds a 256-byte permutation from the key, then lets each Apply call carry on where the last
 * one stopped. Data may thus be masked in pieces, but unmasking needs a fresh object with the same
 * key.
 */
#include "tools/jetwriter/Rc4.h"

#include <utility>

namespace jetwriter {

Rc4::Rc4(const uint8_t* key, size_t key_length) {
  for (int n = 0; n < 256; ++n) state_[n] = static_cast<uint8_t>(n);
  uint8_t j = 0;
  for (int n = 0; n < 256; ++n) {
    // A short key repeats; key_length must not be 0, as it divides here.
    j = static_cast<uint8_t>(j + state_[n] + key[n % key_length]);
    std::swap(state_[n], state_[j]);
  }
}

void Rc4::Apply(uint8_t* data, size_t length) {
  uint8_t i = i_, j = j_;
  for (size_t n = 0; n < length; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + state_[i]);
    std::swap(state_[i], state_[j]);
    data[n] ^= state_[static_cast<uint8_t>(state_[i] + state_[j])];
  }
  i_ = i;
  j_ = j;
}

void EncodePage(uint32_t database_key, uint32_t page_number, uint8_t* page, size_t length) {
  // Key 0x01020304 and page 1 give 0x01020305, stored as 05 03 02 01.
  const uint32_t k = database_key ^ page_number;
  const uint8_t key[4] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8),
                          static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 24)};
  Rc4 cipher(key, sizeof key);
  cipher.Apply(page, length);
}

}  // namespace jetwriter
