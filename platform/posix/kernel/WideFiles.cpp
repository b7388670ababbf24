// The wide file services: names converted from UTF-16 to the file system's
// UTF-8, and the file handles of CreateFileW.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>

#include "platform/posix/kernel/FileHold.h"
#include "platform/posix/kernel/KernelPosix.h"
#include "platform/posix/kernel/SystemCalls.h"
#include "platform/posix/kernel/WideNames.h"

namespace {

// The UTF-8 form of `path` for a call; false, with the call's error set,
// when there is none. A null path stays null, for the A call to refuse.
bool NarrowPath(LPCWSTR path, std::string* narrow, bool* isNull) {
  *isNull = path == nullptr;
  if (*isNull) return true;
  try {
    if (kernel_names::Utf8Name(path, narrow)) return true;
  } catch (const std::bad_alloc&) {
    // Set here because a caller that gets false returns at once, without reaching a service that
    // would set an error.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  SetLastError(ERROR_INVALID_NAME);
  return false;
}

// The narrow form of one path argument, as the A call takes it.
class CNarrowPath {
 public:
  explicit CNarrowPath(LPCWSTR path) : m_valid(NarrowPath(path, &m_text, &m_null)) {}
  bool IsValid() const { return m_valid; }
  // The pointer lives only as long as this object, so callers keep the object in a local across
  // the A call.
  LPCSTR Get() const { return m_null ? nullptr : m_text.c_str(); }

 private:
  std::string m_text;
  bool m_null = false;
  // Must stay the last member. Members are initialised in declaration order, and NarrowPath writes
  // m_text and m_null while m_valid is being initialised; declared earlier, it would write to a
  // string not yet built, and m_null would be reset to false afterwards.
  bool m_valid;
};

// What CreateFileW hands out: the descriptor and, without delete sharing,
// the hold on the file.
struct FileHandle {
  int descriptor = -1;
  // Released when the FileHandle is deleted. The descriptor is a plain int that nothing closes by
  // itself, so a path that gives up the handle closes it first.
  std::unique_ptr<CFileHold> hold;
};

// A value other than null and the sentinel is taken to be a pointer from CreateFileW, so a handle
// already closed must not come back here.
FileHandle* HandleOf(HANDLE file) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return nullptr;
  return static_cast<FileHandle*>(file);
}

HANDLE Failure(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// The Windows error of a failed open of `path` (errno as open left it).
DWORD OpenError(int error) {
  // Also used for failed reads, writes and flushes. An error without a case of its own, such as
  // EIO, becomes ERROR_ACCESS_DENIED.
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// ERROR_FILE_NOT_FOUND when the folder of `path` is there, else
// ERROR_PATH_NOT_FOUND, as Windows tells the two apart.
DWORD MissingError(const std::string& path) {
  // For "/a/b.txt" the last separator is at 2 and the folder tested is "/a". A bare name, or one
  // directly under the root, skips the test: its folder is taken to exist.
  const size_t separator = path.rfind('/');
  if (separator == std::string::npos || separator == 0) return ERROR_FILE_NOT_FOUND;
  struct stat info;
  const std::string folder = path.substr(0, separator);
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                   : ERROR_PATH_NOT_FOUND;
}

// Relies on CreateFileW having checked the arguments. The file is examined by name before the open
// and through the descriptor after it, since the name may come to mean something else in between.
// May throw std::bad_alloc, which CreateFileW catches.
HANDLE OpenFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  const bool writing = (access & GENERIC_WRITE) != 0;
  struct stat info;
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) return Failure(ERROR_ACCESS_DENIED);
  // A read-only file may be read only, as its attribute tells Windows.
  if (exists && writing && (info.st_mode & S_IWUSR) == 0) return Failure(ERROR_ACCESS_DENIED);
  if (exists && disposition == CREATE_NEW) return Failure(ERROR_FILE_EXISTS);
  if (!exists && disposition == OPEN_EXISTING) return Failure(MissingError(path));

  // Without O_NONBLOCK, opening a FIFO that took the file's place since the stat could wait for
  // its other end.
  int flags = O_CLOEXEC | O_NONBLOCK;
  flags |= (access & GENERIC_READ) != 0 ? (writing ? O_RDWR : O_RDONLY) : O_WRONLY;
  // O_EXCL covers a file that appears after the stat: the open fails with EEXIST, which OpenError
  // turns into the same ERROR_FILE_EXISTS as above.
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (disposition == CREATE_ALWAYS) flags |= O_CREAT | O_TRUNC;
  // Allocated before the open, so that running out of memory here neither creates nor empties a
  // file and leaves no descriptor to close.
  std::unique_ptr<FileHandle> handle(new (std::nothrow) FileHandle);
  if (!handle) return Failure(ERROR_NOT_ENOUGH_MEMORY);
  handle->descriptor = syscalls::Current().open(path.c_str(), flags, 0666);
  if (handle->descriptor < 0) {
    const int error = errno;
    return Failure(error == ENOENT ? MissingError(path) : OpenError(error));
  }
  // Opened without blocking on anything; reads and writes block as usual.
  struct stat opened;
  // F_SETFL with 0 clears O_NONBLOCK; it does not change the access mode chosen at the open.
  if (fstat(handle->descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      fcntl(handle->descriptor, F_SETFL, 0) != 0) {
    close(handle->descriptor);
    return Failure(ERROR_ACCESS_DENIED);
  }
  if ((share & FILE_SHARE_DELETE) == 0) {
    handle->hold.reset(new (std::nothrow) CFileHold(path));
    if (!handle->hold || !handle->hold->Holds()) {
      close(handle->descriptor);
      return Failure(handle->hold ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
    }
  }
  // Success sets the last error too: CREATE_ALWAYS over a file that the first stat found leaves
  // ERROR_ALREADY_EXISTS, other successes leave 0.
  SetLastError(exists && disposition == CREATE_ALWAYS ? ERROR_ALREADY_EXISTS : 0);
  return handle.release();
}

}  // namespace

HANDLE InvalidHandleValue() {
  // Its address is the value: it names no file.
  static char s_sentinel = 0;
  return &s_sentinel;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  const CNarrowPath narrow(path);
  return narrow.IsValid() ? GetFileAttributesA(narrow.Get()) : INVALID_FILE_ATTRIBUTES;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  const CNarrowPath narrow(path);
  return narrow.IsValid() ? SetFileAttributesA(narrow.Get(), attributes) : FALSE;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  const CNarrowPath from(existing);
  // Returning here keeps the error of the first name from being replaced by the second conversion.
  if (!from.IsValid()) return FALSE;
  const CNarrowPath to(target);
  return to.IsValid() ? CopyFileA(from.Get(), to.Get(), failIfExists) : FALSE;
}

BOOL DeleteFileW(LPCWSTR path) {
  const CNarrowPath narrow(path);
  return narrow.IsValid() ? DeleteFileA(narrow.Get()) : FALSE;
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
  const CNarrowPath from(existing);
  if (!from.IsValid()) return FALSE;
  const CNarrowPath to(newName);
  return to.IsValid() ? MoveFileExA(from.Get(), to.Get(), flags) : FALSE;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (path == nullptr || access == 0 || (access & ~kAccess) != 0 || (share & ~kShare) != 0 ||
      security != nullptr || templateFile != nullptr ||
      (flags != 0 && flags != FILE_ATTRIBUTE_NORMAL) ||
      (disposition != CREATE_NEW && disposition != CREATE_ALWAYS && disposition != OPEN_EXISTING)) {
    return Failure(ERROR_INVALID_PARAMETER);
  }
  std::string narrow;
  bool isNull = false;
  if (!NarrowPath(path, &narrow, &isNull)) return INVALID_HANDLE_VALUE;
  if (narrow.empty()) return Failure(ERROR_PATH_NOT_FOUND);
  try {
    return OpenFile(narrow, access, share, disposition);
  } catch (const std::bad_alloc&) {
    return Failure(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, void* overlapped) {
  FileHandle* handle = HandleOf(file);
  if (read != nullptr) *read = 0;
  if (handle == nullptr || read == nullptr || overlapped != nullptr ||
      (buffer == nullptr && size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only EINTR repeats the read. Fewer bytes than asked for is still a success, and TRUE with
  // *read at 0 for a nonzero size marks the end of the file.
  for (;;) {
    const ssize_t got = syscalls::Current().read(handle->descriptor, buffer, size);
    if (got >= 0) {
      *read = static_cast<DWORD>(got);
      return TRUE;
    }
    if (errno != EINTR) break;
  }
  SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : OpenError(errno));
  return FALSE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* written, void* overlapped) {
  FileHandle* handle = HandleOf(file);
  if (written != nullptr) *written = 0;
  if (handle == nullptr || written == nullptr || overlapped != nullptr ||
      (buffer == nullptr && size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* bytes = static_cast<const char*>(buffer);
  DWORD left = size;
  // One write may take only part of the bytes: when 6 of 10 are taken, bytes moves on by 6, left
  // drops to 4 and *written is 6, then the loop sends the rest. If a later round fails, *written
  // keeps the count already written.
  while (left > 0) {
    const ssize_t put = syscalls::Current().write(handle->descriptor, bytes, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      SetLastError(OpenError(errno));
      return FALSE;
    }
    bytes += put;
    left -= static_cast<DWORD>(put);
    *written += static_cast<DWORD>(put);
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  FileHandle* handle = HandleOf(file);
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (syscalls::Current().fsync(handle->descriptor) == 0) return TRUE;
  SetLastError(OpenError(errno));
  return FALSE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  FileHandle* handle = HandleOf(file);
  struct stat info;
  if (handle == nullptr || size == nullptr) {
    SetLastError(handle == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (fstat(handle->descriptor, &info) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  size->QuadPart = static_cast<int64_t>(info.st_size);
  return TRUE;
}

BOOL CloseHandle(HANDLE file) {
  FileHandle* handle = HandleOf(file);
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The result is kept because the FileHandle is gone before the return. Deleting it after the
  // close lets go of the hold only once the descriptor is closed.
  const int result = close(handle->descriptor);
  delete handle;
  // A close that reports an error has closed the descriptor all the same.
  return result == 0 ? TRUE : FALSE;
}
