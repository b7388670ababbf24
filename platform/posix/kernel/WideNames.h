#ifndef MAILMIGRATE_PLATFORM_POSIX_KERNEL_WIDENAMES_H
#define MAILMIGRATE_PLATFORM_POSIX_KERNEL_WIDENAMES_H

// How the wide file services spell a name to the file system: UTF-16 names
// are UTF-8 underneath. Only well-formed text converts: an unpaired surrogate
// (or bytes that are no UTF-8) names no file.
#include <string>

#include "platform/posix/kernel/KernelPosix.h"

namespace kernel_names {

// The UTF-8 form of the NUL-terminated UTF-16 name; false when `name` is
// null or holds an unpaired surrogate. May throw std::bad_alloc.
bool Utf8Name(LPCWSTR name, std::string* utf8);

// The UTF-16 form of a UTF-8 name; false when it is not well-formed UTF-8
// (an overlong form, a surrogate, past U+10FFFF). May throw std::bad_alloc.
bool WideName(const std::string& utf8, std::u16string* wide);

}  // namespace kernel_names

#endif  // MAILMIGRATE_PLATFORM_POSIX_KERNEL_WIDENAMES_H
