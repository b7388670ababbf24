/*
 * Turns each UTF-8 path into UTF-16 through WidePath and passes it to the matching wide service.
 * When the conversion fails the service is not called, and WidePath has already set the last
 * error. CPathFile keeps one handle between calls, with INVALID_HANDLE_VALUE meaning closed;
 * reading, writing, flushing and sizing fail in that state.
 */
#include "support/FileSystem.h"

#include <climits>
#include <new>

#include "support/TextEncoding.h"

namespace {

// The UTF-16 form of `path`; false, with ERROR_INVALID_NAME set, when there
// is none.
bool WidePath(const std::string& path, WideString* wide) {
  try {
    if (Utf8ToWideExactly(path, wide)) return true;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  SetLastError(ERROR_INVALID_NAME);
  return false;
}

}  // namespace

DWORD GetPathAttributes(const std::string& path) {
  WideString wide;
  return WidePath(path, &wide) ? GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
}

bool SetPathAttributes(const std::string& path, DWORD attributes) {
  WideString wide;
  return WidePath(path, &wide) && SetFileAttributesW(wide.c_str(), attributes) != FALSE;
}

bool CopyPathFile(const std::string& existing, const std::string& target, bool failIfExists) {
  WideString from;
  WideString to;
  // The order matters: a name that does not convert ends the chain, so its error is not
  // overwritten and nothing is copied.
  return WidePath(existing, &from) && WidePath(target, &to) &&
         CopyFileW(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE) != FALSE;
}

bool DeletePathFile(const std::string& path) {
  WideString wide;
  return WidePath(path, &wide) && DeleteFileW(wide.c_str()) != FALSE;
}

bool MovePathFile(const std::string& existing, const std::string& newName, DWORD flags) {
  WideString from;
  WideString to;
  return WidePath(existing, &from) && WidePath(newName, &to) &&
         MoveFileExW(from.c_str(), to.c_str(), flags) != FALSE;
}

CPathFile::~CPathFile() { Close(); }

bool CPathFile::OpenToRead(const std::string& path) {
  // Closing comes before the conversion, so a failed call leaves the object closed, not on its
  // earlier file.
  Close();
  WideString wide;
  if (!WidePath(path, &wide)) return false;
  m_handle = CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return m_handle != INVALID_HANDLE_VALUE;
}

bool CPathFile::CreateToWrite(const std::string& path) {
  Close();
  WideString wide;
  if (!WidePath(path, &wide)) return false;
  m_handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return m_handle != INVALID_HANDLE_VALUE;
}

bool CPathFile::Read(void* buffer, size_t size, size_t* got) {
  *got = 0;
  if (m_handle == INVALID_HANDLE_VALUE) return false;
  // ReadFile counts in a DWORD, and a plain cast of 0x100000001 would ask for 1 byte. The clamp
  // asks for UINT_MAX instead, and *got tells the caller how much came.
  const DWORD wanted = size > UINT_MAX ? UINT_MAX : static_cast<DWORD>(size);
  DWORD read = 0;
  if (!ReadFile(m_handle, buffer, wanted, &read, nullptr)) return false;
  *got = read;
  return true;
}

bool CPathFile::WriteAll(const std::string& bytes) {
  if (m_handle == INVALID_HANDLE_VALUE) return false;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t left = bytes.size() - at;
    const DWORD chunk = left > UINT_MAX ? UINT_MAX : static_cast<DWORD>(left);
    DWORD written = 0;
    // A successful call that wrote nothing counts as a failure, since "at" would not move and the
    // loop would not end.
    if (!WriteFile(m_handle, bytes.data() + at, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    at += written;
  }
  return true;
}

bool CPathFile::Flush() {
  return m_handle != INVALID_HANDLE_VALUE && FlushFileBuffers(m_handle) != FALSE;
}

bool CPathFile::Size(int64_t* size) {
  LARGE_INTEGER value;
  if (m_handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(m_handle, &value)) return false;
  *size = value.QuadPart;
  return true;
}

bool CPathFile::Close() {
  if (m_handle == INVALID_HANDLE_VALUE) return false;
  const bool closed = CloseHandle(m_handle) != FALSE;
  // Reset even when closing failed, so that a later Close or the destructor does not close the
  // same handle again.
  m_handle = INVALID_HANDLE_VALUE;
  return closed;
}
