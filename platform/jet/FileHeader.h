#ifndef MAILMIGRATE_PLATFORM_JET_FILEHEADER_H
#define MAILMIGRATE_PLATFORM_JET_FILEHEADER_H

// Page 0 of a Jet file: which version wrote it, whether its pages are encoded,
// and the database password it is protected with.
#include <cstdint>
#include <string>

#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetFormat.h"
#include "platform/jet/TextCodec.h"

namespace jet {

struct FileHeader {
  const Format* format = nullptr;
  uint32_t encoding_key = 0;  // 0: pages are not encoded
  // Whether the password field holds anything once every mask is removed.
  bool has_password = false;
  // The password text up to its first NUL: UCS-2 units in Jet 4 (two bytes
  // each, little-endian), code-page bytes in Jet 3.
  std::string password_bytes;
};

// kNotJet for anything that is not a Jet 3 or Jet 4 file (the newer ACE
// format included), kDamaged for a Jet file too short to hold its header.
Error ReadFileHeader(PageSource& source, FileHeader* header);

// kOk when the file has no password or `password` is its password.
Error CheckPassword(const FileHeader& header, const std::u16string& password,
                    const AnsiDecoder& decode_ansi);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_FILEHEADER_H
