#ifndef MAILMIGRATE_PLATFORM_KERNEL_H
#define MAILMIGRATE_PLATFORM_KERNEL_H

// The Windows kernel services the library calls. On Windows they are the
// system's own; elsewhere platform/posix/ supplies stand-ins with the same
// names, types and contracts (see platform/posix/kernel/KernelPosix.h).
#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/posix/kernel/KernelPosix.h"
#endif

#endif  // MAILMIGRATE_PLATFORM_KERNEL_H
