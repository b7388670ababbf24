#ifndef MAILMIGRATE_PLATFORM_PATHS_H
#define MAILMIGRATE_PLATFORM_PATHS_H

// How file names are spelt on this system.
namespace platform {

#if defined(_WIN32)
// The separator between folder names.
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

}  // namespace platform

#endif  // MAILMIGRATE_PLATFORM_PATHS_H
