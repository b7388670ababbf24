// Preloaded (LD_PRELOAD) into the benchmarked programs to stand in for a
// spinning disk, where one flush to the platter costs 5-15 ms: every fsync and
// fdatasync waits 8 ms before it is passed on unchanged. Nothing else is
// touched.
#include <dlfcn.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr long kSyncDelayNanoseconds = 8L * 1000 * 1000;

using Sync = int (*)(int);

Sync Next(const char* name) {
  const Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, name));
  if (next == nullptr) std::abort();
  return next;
}

// Sleeps the whole delay, also across signals; keeps the caller's errno.
void Delay() {
  const int saved = errno;
  timespec left{0, kSyncDelayNanoseconds};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  errno = saved;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int fsync(int descriptor) {
  static const Sync next = Next("fsync");
  Delay();
  return next(descriptor);
}

__attribute__((visibility("default"))) int fdatasync(int descriptor) {
  static const Sync next = Next("fdatasync");
  Delay();
  return next(descriptor);
}

}  // extern "C"
