#ifndef MAILMIGRATE_PLATFORM_JET_RC4_H
#define MAILMIGRATE_PLATFORM_JET_RC4_H

// The RC4 stream cipher, used by Jet files to mask the header and to encode
// pages. Applying it twice with the same key restores the input.
#include <cstddef>
#include <cstdint>

namespace jet {

// XORs `length` bytes at `data` with the RC4 keystream of `key`.
void Rc4Apply(const uint8_t* key, size_t key_length, uint8_t* data, size_t length);

// Encodes (or decodes) `length` bytes of page `page_number` of an encoded
// database in place: RC4 keyed by the 4 little-endian bytes of
// `database_key` XOR `page_number`.
void Rc4CodePage(uint32_t database_key, uint32_t page_number, uint8_t* page, size_t length);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_RC4_H
