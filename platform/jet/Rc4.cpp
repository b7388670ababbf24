/*
 * Builds the RC4 state from a key and XORs its keystream over a buffer in place; the page routine
 * derives a four-byte key and hands it on. The state starts afresh on each call, so pages can be
 * coded in any order.
 */
#include "platform/jet/Rc4.h"

#include <utility>

namespace jet {

void Rc4Apply(const uint8_t* key, size_t key_length, uint8_t* data, size_t length) {
  uint8_t state[256];
  for (int i = 0; i < 256; ++i) state[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + state[i] + key[static_cast<size_t>(i) % key_length]);
    std::swap(state[i], state[j]);
  }
  uint8_t a = 0, b = 0;
  for (size_t n = 0; n < length; ++n) {
    a = static_cast<uint8_t>(a + 1);
    b = static_cast<uint8_t>(b + state[a]);
    std::swap(state[a], state[b]);
    data[n] ^= state[static_cast<uint8_t>(state[a] + state[b])];
  }
}

void Rc4CodePage(uint32_t database_key, uint32_t page_number, uint8_t* page, size_t length) {
  const uint32_t key = database_key ^ page_number;
  // Shifts fix the byte order whatever the host's: 0x12345678 gives 78 56 34 12.
  const uint8_t key_bytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                                static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
  Rc4Apply(key_bytes, sizeof key_bytes, page, length);
}

}  // namespace jet
