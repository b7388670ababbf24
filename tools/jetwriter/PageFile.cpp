#include "tools/jetwriter/PageFile.h"

#if defined(_WIN32)
#include <share.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "platform/jet/Rc4.h"

namespace jetwriter {

namespace {
constexpr size_t kWriteBuffer = 1 << 20;

// Creates or truncates the file at `path` (UTF-8) for writing, as its only writer
// from now until it is closed; null (errno set) when it cannot. A file
// another program holds is left untouched: on POSIX the file is truncated
// only under a write lock over all of it (fcntl F_OFD_SETLK, F_WRLCK), which
// a reader denying writers (platform/jetprovider/ShareLock.h) excludes, as it
// excludes that reader; on Windows the open denies other writers and fails
// where the file's sharing does not admit a writer.
std::FILE* OpenAsTheOnlyWriter(const std::string& path, bool* in_use) {
  *in_use = false;
#if defined(_WIN32)
  // The name as UTF-16, so that a folder outside the ANSI code page can be written into.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                        static_cast<int>(path.size()), nullptr, 0);
  if (units <= 0) {
    errno = EINVAL;
    return nullptr;
  }
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                      &wide[0], units);
  std::FILE* file = _wfsopen(wide.c_str(), L"wb", _SH_DENYWR);
  *in_use = file == nullptr && errno == EACCES;
  return file;
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  int status = -1;
  do {
    status = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (status != 0 && errno == EINTR);
  std::FILE* file = nullptr;
  if (status != 0) {
    *in_use = errno == EAGAIN || errno == EACCES;
  } else if (::ftruncate(fd, 0) == 0) {
    file = ::fdopen(fd, "wb");
  }
  if (file == nullptr) {
    const int cause = errno;
    ::close(fd);
    errno = cause;
  }
  return file;
#endif
}

}  // namespace

PageFile::~PageFile() {
  if (m_file != nullptr) std::fclose(m_file);
}

bool PageFile::Fail(const char* what, std::string* error) {
  // Stores are written by the mkstore tool and by test set-up, before any other thread starts.
  *error = std::string(what) + " " + m_path + ": " +
           std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
  return false;
}

bool PageFile::Open(const std::string& path, uint32_t encoding_key, uint32_t first_free,
                    std::string* error) {
  m_path = path;
  bool in_use = false;
  m_file = OpenAsTheOnlyWriter(path, &in_use);
  if (m_file == nullptr) return Fail(in_use ? "another program holds" : "cannot create", error);
  m_buffer.resize(kWriteBuffer);
  std::setvbuf(m_file, m_buffer.data(), _IOFBF, m_buffer.size());
  m_encodingKey = encoding_key;
  m_nextPage = first_free;
  return true;
}

bool PageFile::Write(uint32_t page_number, const uint8_t* page, std::string* error) {
  uint8_t encoded[kPageSize];
  if (m_encodingKey != 0 && page_number != kHeaderPage) {
    std::memcpy(encoded, page, kPageSize);
    jet::Rc4CodePage(m_encodingKey, page_number, encoded, kPageSize);
    page = encoded;
  }
  // Offsets stay below 2 GiB (kMaxPages), so a long reaches every page.
  if (page_number != m_position &&
      std::fseek(m_file, static_cast<long>(page_number) * static_cast<long>(kPageSize), SEEK_SET) !=
          0) {
    return Fail("cannot seek in", error);
  }
  if (std::fwrite(page, 1, kPageSize, m_file) != kPageSize) return Fail("cannot write", error);
  m_position = page_number + 1;
  if (m_position > m_end) m_end = m_position;
  return true;
}

bool PageFile::Close(std::string* error) {
  bool ok = true;
  if (m_end < m_nextPage) {
    // Pages handed out at the end but never written: the file still spans them.
    const uint8_t zero[kPageSize] = {};
    const uint32_t encoding_key = m_encodingKey;
    m_encodingKey = 0;
    ok = Write(m_nextPage - 1, zero, error);
    m_encodingKey = encoding_key;
  }
  if (ok && std::fflush(m_file) != 0) ok = Fail("cannot write", error);
  if (std::fclose(m_file) != 0 && ok) ok = Fail("cannot close", error);
  m_file = nullptr;
  return ok;
}

}  // namespace jetwriter
