#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_SHARELOCK_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_SHARELOCK_H

// What a Jet file opened to deny writers (Connection.Mode
// adModeShareDenyWrite) does to other programs on Windows, modelled with an
// open-file-description lock (fcntl F_OFD_SETLK) over the whole file: such a
// reader takes a read lock, a program writing the file (tools/jetwriter) a
// write lock. Read locks share the file; a write lock excludes every other
// lock, between processes and between two descriptors of one process alike.
// Nothing waits: a lock that conflicts is refused at once.
#include <memory>
#include <string>

namespace jetprovider {

class ShareLock {
 public:
  enum class Outcome {
    kTaken,
    kInUse,   // another descriptor holds a write lock on the file
    kNoFile,  // no regular file there, or it cannot be opened for reading
    kFailed,  // the file system keeps no such locks
  };

  // A read lock on the file at `path`, held until *out is destroyed; *out is
  // null unless the outcome is kTaken.
  static Outcome TakeForReading(const std::string& path, std::unique_ptr<ShareLock>* out);

  ~ShareLock();  // closes the descriptor, which lets go of the lock
  ShareLock(const ShareLock&) = delete;
  ShareLock& operator=(const ShareLock&) = delete;

 private:
  explicit ShareLock(int fd) : m_fd(fd) {}
  int m_fd;
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_SHARELOCK_H
