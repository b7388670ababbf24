// Preloaded into mdb-export (LD_PRELOAD) so that it exports every text whole.
// mdb-export keeps at most its bind size less one byte of any value: a
// built-in 200,000 that it both hands to mdb_set_bind_size and allocates each
// column's buffer with (g_malloc0). Both are raised to the size named by
// MM_BENCH_BIND_SIZE, in bytes, or by default to 24,000,001: the longest text
// the message generator writes (8 million characters, each at most 3 bytes of
// UTF-8 as mdb-export writes them) and its terminator. Other allocations and
// calls are passed on unchanged.
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

constexpr size_t kBuiltInBindSize = 200000;
constexpr size_t kDefaultBindSize = 3 * 8000000 + 1;

size_t BindSize() {
  static const size_t size = [] {
    // Read once, before the preloading program starts a thread.
    const char* text = std::getenv("MM_BENCH_BIND_SIZE");  // NOLINT(concurrency-mt-unsafe)
    if (text == nullptr || *text == '\0') return kDefaultBindSize;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < kBuiltInBindSize) return kDefaultBindSize;
    return static_cast<size_t>(value);
  }();
  return size;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void mdb_set_bind_size(void* mdb, size_t size) {
  using SetBindSize = void (*)(void*, size_t);
  static const SetBindSize next = Next<SetBindSize>("mdb_set_bind_size");
  if (next != nullptr) next(mdb, size == kBuiltInBindSize ? BindSize() : size);
}

__attribute__((visibility("default"))) void* g_malloc0(size_t size) {
  using Allocate = void* (*)(size_t);
  static const Allocate next = Next<Allocate>("g_malloc0");
  if (next == nullptr) std::abort();
  return next(size == kBuiltInBindSize ? BindSize() : size);
}

}  // extern "C"
