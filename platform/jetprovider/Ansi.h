#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_ANSI_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_ANSI_H

// The provider's conversions from and to the ANSI code page (CP_ACP).
#include <cstddef>
#include <string>
#include <string_view>

namespace jetprovider {

// `length` bytes of ANSI text as UTF-16; bytes the code page does not define
// become U+FFFD. Empty on failure.
std::u16string DecodeAnsi(const char* bytes, size_t length);

// The file name `path` names, in the file system's bytes: the ANSI form of
// the UTF-16 text (the inverse of how a byte-string path became UTF-16).
// False when a character has no ANSI form or the text holds a NUL.
bool EncodeAnsiPath(std::u16string_view path, std::string* bytes);

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_ANSI_H
