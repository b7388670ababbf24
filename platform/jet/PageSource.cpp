// The two PageSource implementations: a file read with pread, and memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/jet/JetDatabase.h"
#include "platform/posix/kernel/SystemCalls.h"

namespace jet {
namespace {

class FileSource : public PageSource {
 public:
  FileSource(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
  ~FileSource() override { ::close(m_fd); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t Size() const override { return m_size; }

  bool Read(uint64_t offset, void* out, size_t length) override {
    if (offset > m_size || length > m_size - offset) return false;
    auto* bytes = static_cast<uint8_t*>(out);
    while (length > 0) {
      const ssize_t got =
          syscalls::Current().pread(m_fd, bytes, length, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      bytes += got;
      offset += static_cast<uint64_t>(got);
      length -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int m_fd;
  uint64_t m_size;
};

class BufferSource : public PageSource {
 public:
  explicit BufferSource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

  uint64_t Size() const override { return m_bytes.size(); }

  bool Read(uint64_t offset, void* out, size_t length) override {
    if (offset > m_bytes.size() || length > m_bytes.size() - offset) return false;
    if (length > 0) std::memcpy(out, m_bytes.data() + offset, length);
    return true;
  }

 private:
  std::vector<uint8_t> m_bytes;
};

}  // namespace

std::unique_ptr<PageSource> OpenFileSource(const std::string& path, Error* error) {
  Error ignored;
  if (error == nullptr) error = &ignored;
  *error = Error::kNotFound;
  // Only a regular file is a database. The type is checked before the open,
  // which would wait for a writer on a named pipe (or act on a device), and
  // again on the opened descriptor, since the name may have been replaced in
  // between; O_NONBLOCK keeps even that open from waiting.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const int fd = syscalls::Current().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(fd);
    return nullptr;
  }
  *error = Error::kOk;
  return std::make_unique<FileSource>(fd, static_cast<uint64_t>(info.st_size));
}

std::unique_ptr<PageSource> MemorySource(std::vector<uint8_t> bytes) {
  return std::make_unique<BufferSource>(std::move(bytes));
}

}  // namespace jet
