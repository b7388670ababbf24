#ifndef MAILMIGRATE_TESTS_COMMON_WRITERLOCK_H
#define MAILMIGRATE_TESTS_COMMON_WRITERLOCK_H

// Plays another program writing a file (POSIX only): holds, while it lives, the
// lock a writer takes (an open-file-description write lock, fcntl F_OFD_SETLK
// F_WRLCK, over the whole file), as tools/jetwriter does while it writes. It
// never waits: Held() is false when a reader denying writers has the file.
#include <fcntl.h>
#include <unistd.h>

#include <string>

class WriterLock {
 public:
  explicit WriterLock(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) return;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~WriterLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  bool Held() const { return m_fd >= 0; }

  // Whether a writer could take the file at `path` now.
  static bool CanTake(const std::string& path) { return WriterLock(path).Held(); }

 private:
  int m_fd = -1;
};

#endif  // MAILMIGRATE_TESTS_COMMON_WRITERLOCK_H
