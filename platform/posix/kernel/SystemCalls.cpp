#include "platform/posix/kernel/SystemCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

namespace syscalls {
namespace {

int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const Table kSystem = {&SystemOpen, &::read,   &::pread,     &::write,
                       &::fsync,    &::rename, &::renameat2, &::unlink};

std::atomic<const Table*> g_current{&kSystem};

}  // namespace

const Table& SystemTable() { return kSystem; }

const Table& Current() { return *g_current.load(std::memory_order_acquire); }

const Table* Install(const Table* table) {
  return g_current.exchange(table != nullptr ? table : &kSystem, std::memory_order_acq_rel);
}

}  // namespace syscalls
