// File services: copy with fail-if-exists, move, delete, existence check, the
// read-only attribute.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/posix/kernel/FileHold.h"
#include "platform/posix/kernel/KernelPosix.h"
#include "platform/posix/kernel/SystemCalls.h"

namespace {

constexpr size_t kCopyChunkBytes = size_t{64} * 1024;

// A file descriptor, closed with the object unless closed before.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
  ~FileDescriptor() {
    if (m_descriptor >= 0) close(m_descriptor);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return m_descriptor; }
  bool IsOpen() const { return m_descriptor >= 0; }
  // Closes now; false when close reports an error (data may not have been written).
  bool Close() {
    const int result = close(m_descriptor);
    m_descriptor = -1;
    return result == 0;
  }

 private:
  int m_descriptor;
};

// A temporary file's name, removed with the object unless forgotten.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : m_path(std::move(path)) {}
  ~TemporaryName() {
    if (!m_forgotten) syscalls::Current().unlink(m_path.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  const char* Path() const { return m_path.c_str(); }
  // Stops removing the name (it no longer names the temporary).
  void Forget() { m_forgotten = true; }

 private:
  std::string m_path;
  bool m_forgotten = false;
};

// The folder part of `path` ("." when it has none) and a mkstemp template for
// a hidden temporary file beside it.
std::string FolderOf(const std::string& path) {
  const size_t separator = path.rfind('/');
  if (separator == std::string::npos) return ".";
  if (separator == 0) return "/";
  return path.substr(0, separator);
}

std::string TemporaryTemplateBeside(const std::string& path) {
  const size_t separator = path.rfind('/');
  const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  return path.substr(0, nameStart) + "." + path.substr(nameStart) + ".XXXXXX";
}

bool WriteAll(int descriptor, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = syscalls::Current().write(descriptor, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

bool CopyContents(int from, int to) {
  std::vector<char> chunk(kCopyChunkBytes);
  for (;;) {
    const ssize_t got = syscalls::Current().read(from, chunk.data(), chunk.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(to, chunk.data(), static_cast<size_t>(got))) return false;
  }
}

// Moves the temporary into place at `target` without ever replacing an
// existing `target`.
bool MoveWithoutReplacing(TemporaryName& temporary, const char* target) {
  if (syscalls::Current().renameat2(AT_FDCWD, temporary.Path(), AT_FDCWD, target,
                                    RENAME_NOREPLACE) == 0) {
    temporary.Forget();  // the name went with the rename
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without RENAME_NOREPLACE: a hard link fails just as well when
  // `target` exists, and the temporary's own name is removed afterwards.
  return link(temporary.Path(), target) == 0;
}

void SyncFolder(const std::string& folder) {
  FileDescriptor descriptor(
      syscalls::Current().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (descriptor.IsOpen()) syscalls::Current().fsync(descriptor.Get());
}

BOOL CopyFileOrFail(LPCSTR existing, LPCSTR target, BOOL failIfExists) {
  FileDescriptor source(syscalls::Current().open(existing, O_RDONLY | O_CLOEXEC, 0));
  struct stat sourceInfo;
  if (!source.IsOpen() || fstat(source.Get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
    return FALSE;
  }
  struct stat targetInfo;
  if (failIfExists && lstat(target, &targetInfo) == 0) return FALSE;

  std::string temporaryTemplate = TemporaryTemplateBeside(target);
  FileDescriptor copy(mkostemp(&temporaryTemplate[0], O_CLOEXEC));
  if (!copy.IsOpen()) return FALSE;  // also when the target's folder is missing
  TemporaryName temporary(temporaryTemplate);
  if (!CopyContents(source.Get(), copy.Get()) ||
      fchmod(copy.Get(), sourceInfo.st_mode & 0777) != 0 ||
      syscalls::Current().fsync(copy.Get()) != 0 || !copy.Close()) {
    return FALSE;
  }
  if (failIfExists) {
    if (!MoveWithoutReplacing(temporary, target)) return FALSE;
  } else {
    if (syscalls::Current().rename(temporary.Path(), target) != 0) return FALSE;
    temporary.Forget();
  }
  SyncFolder(FolderOf(target));
  return TRUE;
}

}  // namespace

BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists) {
  if (existing == nullptr || target == nullptr || *existing == '\0' || *target == '\0') {
    return FALSE;
  }
  try {
    return CopyFileOrFail(existing, target, failIfExists);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

namespace {

thread_local DWORD t_lastError = 0;

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

BOOL DeleteFileA(LPCSTR path) {
  if (path == nullptr || *path == '\0') {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (CFileHold::IsHeld(path)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  // A file GetFileAttributesA calls read-only is not removed, as Windows
  // refuses to delete a file with FILE_ATTRIBUTE_READONLY.
  struct stat info;
  if (stat(path, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (syscalls::Current().unlink(path) != 0) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR path) {
  struct stat info;
  if (path == nullptr || *path == '\0' || stat(path, &info) != 0) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if (!S_ISREG(info.st_mode)) return FILE_ATTRIBUTE_DEVICE;
  return (info.st_mode & S_IWUSR) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  struct stat info;
  if (path == nullptr || *path == '\0' || stat(path, &info) != 0) return FALSE;
  if (S_ISDIR(info.st_mode)) return TRUE;
  const mode_t permissions = info.st_mode & 07777;
  const mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) != 0
                            ? permissions & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)
                            : permissions | S_IWUSR;
  if (wanted == permissions) return TRUE;
  return chmod(path, wanted) == 0 ? TRUE : FALSE;
}

namespace {

// The Windows error code of a failed rename or link of `existing` (errno as
// the call left it).
DWORD MoveError(int error, LPCSTR existing) {
  struct stat info;
  switch (error) {
    case ENOENT:
      return lstat(existing, &info) != 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
    case ENOTEMPTY:
      return ERROR_ALREADY_EXISTS;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// Moves `existing` to `newName`, never replacing an entry there.
bool RenameWithoutReplacing(LPCSTR existing, LPCSTR newName) {
  if (syscalls::Current().renameat2(AT_FDCWD, existing, AT_FDCWD, newName, RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without RENAME_NOREPLACE: a hard link fails just as well
  // when `newName` exists, and the old name goes once the new one is there.
  // (A folder cannot be linked: it is refused.)
  if (link(existing, newName) != 0) return false;
  if (syscalls::Current().unlink(existing) != 0) {
    const int error = errno;
    syscalls::Current().unlink(newName);
    errno = error;
    return false;
  }
  return true;
}

// Flushes the file at `path` to disk; false when it cannot be.
bool SyncFile(LPCSTR path) {
  FileDescriptor descriptor(syscalls::Current().open(path, O_RDONLY | O_CLOEXEC, 0));
  return descriptor.IsOpen() && syscalls::Current().fsync(descriptor.Get()) == 0;
}

}  // namespace

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
  constexpr DWORD kKnownFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (existing == nullptr || newName == nullptr || (flags & ~kKnownFlags) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (*existing == '\0' || *newName == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat source;
  if (lstat(existing, &source) != 0) {
    SetLastError(MoveError(errno, existing));
    return FALSE;
  }
  if (CFileHold::IsHeld(existing) || CFileHold::IsHeld(newName)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  const bool writeThrough = (flags & MOVEFILE_WRITE_THROUGH) != 0;
  if (writeThrough && S_ISREG(source.st_mode) && !SyncFile(existing)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if ((flags & MOVEFILE_REPLACE_EXISTING) != 0) {
    struct stat target;
    if (lstat(newName, &target) == 0 &&
        (S_ISDIR(target.st_mode) || (S_ISREG(target.st_mode) && (target.st_mode & S_IWUSR) == 0))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (syscalls::Current().rename(existing, newName) != 0) {
      SetLastError(MoveError(errno, existing));
      return FALSE;
    }
  } else if (!RenameWithoutReplacing(existing, newName)) {
    SetLastError(MoveError(errno, existing));
    return FALSE;
  }
  if (writeThrough) {
    try {
      SyncFolder(FolderOf(newName));
      const std::string oldFolder = FolderOf(existing);
      if (oldFolder != FolderOf(newName)) SyncFolder(oldFolder);
    } catch (const std::bad_alloc&) {
      // The move stands; only the wait for its names to reach the disk is lost.
    }
  }
  return TRUE;
}
