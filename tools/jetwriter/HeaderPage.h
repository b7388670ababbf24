#ifndef MAILMIGRATE_TOOLS_JETWRITER_HEADERPAGE_H
#define MAILMIGRATE_TOOLS_JETWRITER_HEADERPAGE_H

// Page 0 of a Jet 4 file: signature, version, code page, page-encoding key,
// database password and creation date, with bytes 0x18-0x97 masked by the
// fixed RC4 key stream. The password is UTF-16LE in 40 bytes, also XORed with
// the creation date's whole days as a repeated 4-byte little-endian integer.
#include <cstdint>
#include <string>

#include "tools/jetwriter/JetFormat.h"

namespace jetwriter {

// False (with `error` set) for a password of more than 20 UTF-16 units, one
// holding U+0000 or not UTF-8, or a creation date that is not a day number
// from 0.
bool BuildHeaderPage(const std::string& password, uint32_t encoding_key, double creation_date,
                     uint8_t page[kPageSize], std::string* error);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_HEADERPAGE_H
