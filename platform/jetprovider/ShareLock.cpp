#include "platform/jetprovider/ShareLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/kernel/SystemCalls.h"

namespace jetprovider {

ShareLock::Outcome ShareLock::TakeForReading(const std::string& path,
                                             std::unique_ptr<ShareLock>* out) {
  out->reset();
  // As the reader opens the file: the type is checked before the open, which
  // would wait for a writer on a named pipe, and again on the descriptor, the
  // name may have been replaced in between; O_NONBLOCK keeps even that open
  // from waiting.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Outcome::kNoFile;
  const int fd = syscalls::Current().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return Outcome::kNoFile;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Outcome::kNoFile;
  }
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however long it grows
  int status = -1;
  do {
    status = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (status != 0 && errno == EINTR);
  if (status != 0) {
    const bool inUse = errno == EAGAIN || errno == EACCES;
    ::close(fd);
    return inUse ? Outcome::kInUse : Outcome::kFailed;
  }
  out->reset(new ShareLock(fd));
  return Outcome::kTaken;
}

ShareLock::~ShareLock() { ::close(m_fd); }

}  // namespace jetprovider
