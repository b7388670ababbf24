#ifndef MAILMIGRATE_PLATFORM_POSIX_KERNEL_FILEHOLD_H
#define MAILMIGRATE_PLATFORM_POSIX_KERNEL_FILEHOLD_H

// What a Windows file handle opened without FILE_SHARE_DELETE does to its
// file, for the stand-ins that read files: while a hold on a file lives,
// DeleteFileA/W of any name of that file fails with ERROR_SHARING_VIOLATION.
// A file is known by its device and inode, so every path spelling and hard
// link of it is held. Holds may overlap; the file is free once the last one
// is gone. Thread-safe.
#include <cstdint>
#include <string>

class CFileHold {
 public:
  // Holds the file at `path`; holds nothing when no file is there.
  explicit CFileHold(const std::string& path);
  ~CFileHold();
  CFileHold(const CFileHold&) = delete;
  CFileHold& operator=(const CFileHold&) = delete;

  bool Holds() const { return m_held; }

  // True while some hold is open on the file at `path`.
  static bool IsHeld(const std::string& path);

 private:
  bool m_held = false;
  uint64_t m_device = 0;
  uint64_t m_inode = 0;
};

#endif  // MAILMIGRATE_PLATFORM_POSIX_KERNEL_FILEHOLD_H
