#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_ANSI_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_ANSI_H

// The provider's conversions from the ANSI code page (CP_ACP), and of a
// Data Source to a file name.
#include <cstddef>
#include <string>
#include <string_view>

namespace jetprovider {

// `length` bytes of ANSI text as UTF-16; bytes the code page does not define
// become U+FFFD. Empty on failure.
std::u16string DecodeAnsi(const char* bytes, size_t length);

// The file name `path` (a Data Source) names, in the file system's bytes:
// its UTF-8 form, as the wide file services spell names (KernelPosix.h).
// False when it is empty, holds a NUL or an unpaired surrogate.
bool EncodeFileSystemPath(std::u16string_view path, std::string* bytes);

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_ANSI_H
