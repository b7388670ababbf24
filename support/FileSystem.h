#ifndef MAILMIGRATE_SUPPORT_FILESYSTEM_H
#define MAILMIGRATE_SUPPORT_FILESYSTEM_H

// The platform's file services for paths held as UTF-8. Each call hands the
// path's UTF-16 form to the wide service of platform/kernel.h, so a path
// names the same file whatever the ANSI code page can spell. A path that is
// not well-formed UTF-8, or holds a NUL, names no file: the call fails with
// ERROR_INVALID_NAME in GetLastError. None of them throws.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kernel.h"

// GetFileAttributesW; INVALID_FILE_ATTRIBUTES for a path that names no file.
DWORD GetPathAttributes(const std::string& path);
// SetFileAttributesW.
bool SetPathAttributes(const std::string& path, DWORD attributes);
// CopyFileW.
bool CopyPathFile(const std::string& existing, const std::string& target, bool failIfExists);
// DeleteFileW.
bool DeletePathFile(const std::string& path);
// MoveFileExW.
bool MovePathFile(const std::string& existing, const std::string& newName, DWORD flags);

// One file opened through CreateFileW, closed with the object.
class CPathFile {
 public:
  CPathFile() = default;
  ~CPathFile();
  CPathFile(const CPathFile&) = delete;
  CPathFile& operator=(const CPathFile&) = delete;

  // Opens an existing file to read it, sharing reading, writing and deleting
  // with others.
  bool OpenToRead(const std::string& path);
  // Makes a new, empty file (or empties the one there) to write it, shared
  // with readers only.
  bool CreateToWrite(const std::string& path);
  // Up to `size` bytes at the file's position into `buffer`; *got 0 at the end.
  bool Read(void* buffer, size_t size, size_t* got);
  // Every byte of `bytes`.
  bool WriteAll(const std::string& bytes);
  // Returns once what was written is on disk.
  bool Flush();
  // The file's size in bytes.
  bool Size(int64_t* size);
  // Closes the file; false when it was not open or closing reported an error.
  bool Close();

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

#endif  // MAILMIGRATE_SUPPORT_FILESYSTEM_H
