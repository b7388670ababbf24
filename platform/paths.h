#ifndef MAILMIGRATE_PLATFORM_PATHS_H
#define MAILMIGRATE_PLATFORM_PATHS_H

// How file names are spelt on this system.
namespace platform {

#if defined(_WIN32)
// The separator between folder names.
constexpr char kPathSeparator = '\\';
// Byte-string file names are in the ANSI code page, while SQLite opens UTF-8
// names: a path goes to SQLite converted.
constexpr bool kSqlitePathsNeedUtf8 = true;
#else
constexpr char kPathSeparator = '/';
// File names are the file system's own bytes: a path goes to SQLite as it is.
constexpr bool kSqlitePathsNeedUtf8 = false;
#endif

}  // namespace platform

#endif  // MAILMIGRATE_PLATFORM_PATHS_H
