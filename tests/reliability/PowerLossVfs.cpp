#include "tests/reliability/PowerLossVfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace reliability {

namespace {

// One write or truncation not yet made durable by a sync of its file.
struct UnsyncedChange {
  std::string path;
  bool truncation = false;
  sqlite3_int64 offset = 0;      // a write's first byte; a truncation's new size
  std::string bytes;             // what a write wrote
  sqlite3_int64 sizeBefore = 0;  // the file's size before the change
  std::string replaced;          // the bytes from `offset` that the change overwrote or cut off
};

struct PowerLossState {
  std::mutex lock;
  sqlite3_vfs* base = nullptr;
  PowerLossPlan plan;
  int events = 0;
  std::vector<UnsyncedChange> unsynced;
};

PowerLossState& State() {
  static PowerLossState state;
  return state;
}

// A file of the wrapping VFS: its own methods, its name (valid until it is closed; null for a
// temporary file), then the wrapped VFS's file right behind it.
struct PowerLossFile {
  sqlite3_file base;
  const char* name;
  sqlite3_file* real;
};

PowerLossFile* Wrapper(sqlite3_file* file) { return reinterpret_cast<PowerLossFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Wrapper(file)->real; }
const sqlite3_io_methods* RealMethods(sqlite3_file* file) { return Real(file)->pMethods; }

bool WritePart(int descriptor, const std::string& bytes, sqlite3_int64 offset) {
  return bytes.empty() || pwrite(descriptor, bytes.data(), bytes.size(),
                                 static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
}

// Applies `change` again (redo) or takes it back (undo) on the file at its path. Best effort: a
// file that is gone stays gone.
void Replay(const UnsyncedChange& change, bool redo) {
  const int descriptor = open(change.path.c_str(), O_RDWR);
  if (descriptor < 0) return;
  bool done = true;
  if (redo) {
    done = change.truncation ? ftruncate(descriptor, static_cast<off_t>(change.offset)) == 0
                             : WritePart(descriptor, change.bytes, change.offset);
  } else {
    done = WritePart(descriptor, change.replaced, change.offset) &&
           ftruncate(descriptor, static_cast<off_t>(change.sizeBefore)) == 0;
  }
  (void)done;  // nothing can be reported from a process that is losing its power
  close(descriptor);
}

// The power fails: the unsynced changes are undone, newest first, some perhaps applied again,
// and the process ends. Called with the state's lock held.
[[noreturn]] void LosePower(PowerLossState& state) {
  for (auto change = state.unsynced.rbegin(); change != state.unsynced.rend(); ++change) {
    Replay(*change, false);
  }
  if (state.plan.someUnsyncedWritesLand) {
    std::mt19937_64 random(state.plan.seed);
    std::vector<const UnsyncedChange*> landing;
    for (const UnsyncedChange& change : state.unsynced) {
      if (random() % 2 == 0) landing.push_back(&change);
    }
    std::shuffle(landing.begin(), landing.end(), random);
    for (const UnsyncedChange* change : landing) Replay(*change, true);
  }
  _exit(kPowerLossExitStatus);
}

// Counts one write or sync and loses the power when it is the chosen one.
void CountEvent(PowerLossState& state, bool sync) {
  if (state.plan.syncsOnly && !sync) return;
  ++state.events;
  if (state.events == state.plan.failAt) LosePower(state);
}

void ForgetChanges(PowerLossState& state, const std::string& path) {
  state.unsynced.erase(std::remove_if(state.unsynced.begin(), state.unsynced.end(),
                                      [&](const UnsyncedChange& c) { return c.path == path; }),
                       state.unsynced.end());
}

// The bytes of `file` from `offset` up to `end` or its end, whichever comes first.
int ReadRange(sqlite3_file* file, sqlite3_int64 offset, sqlite3_int64 end, sqlite3_int64 size,
              std::string& out) {
  out.clear();
  const sqlite3_int64 last = std::min(end, size);
  if (last <= offset) return SQLITE_OK;
  out.resize(static_cast<size_t>(last - offset));
  return RealMethods(file)->xRead(Real(file), &out[0], static_cast<int>(out.size()), offset);
}

// Keeps aside, before it is made, a change to `file` of the bytes from `offset` to `end`.
int KeepAside(sqlite3_file* file, UnsyncedChange change, sqlite3_int64 end) {
  int code = RealMethods(file)->xFileSize(Real(file), &change.sizeBefore);
  if (code == SQLITE_OK)
    code = ReadRange(file, change.offset, end, change.sizeBefore, change.replaced);
  if (code != SQLITE_OK) return code;
  change.path = Wrapper(file)->name;
  State().unsynced.push_back(std::move(change));
  return SQLITE_OK;
}

int Close(sqlite3_file* file) { return RealMethods(file)->xClose(Real(file)); }

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  return RealMethods(file)->xRead(Real(file), out, amount, offset);
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  PowerLossState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  CountEvent(state, false);
  if (Wrapper(file)->name != nullptr) {
    UnsyncedChange change;
    change.offset = offset;
    change.bytes.assign(static_cast<const char*>(data), static_cast<size_t>(amount));
    const int code = KeepAside(file, std::move(change), offset + amount);
    if (code != SQLITE_OK) return SQLITE_IOERR_WRITE;
  }
  return RealMethods(file)->xWrite(Real(file), data, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  PowerLossState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (Wrapper(file)->name != nullptr) {
    UnsyncedChange change;
    change.truncation = true;
    change.offset = size;
    const int code = KeepAside(file, std::move(change), INT64_MAX);
    if (code != SQLITE_OK) return SQLITE_IOERR_TRUNCATE;
  }
  return RealMethods(file)->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  PowerLossState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  CountEvent(state, true);
  const int code = RealMethods(file)->xSync(Real(file), flags);
  if (code == SQLITE_OK && Wrapper(file)->name != nullptr)
    ForgetChanges(state, Wrapper(file)->name);
  return code;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return RealMethods(file)->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level) { return RealMethods(file)->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) { return RealMethods(file)->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* reserved) {
  return RealMethods(file)->xCheckReservedLock(Real(file), reserved);
}
int FileControl(sqlite3_file* file, int operation, void* argument) {
  return RealMethods(file)->xFileControl(Real(file), operation, argument);
}
int SectorSize(sqlite3_file* file) { return RealMethods(file)->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
  return RealMethods(file)->xDeviceCharacteristics(Real(file));
}

// Version 1 methods: no shared memory (no WAL) and no memory mapping, whose writes would pass
// by xWrite.
const sqlite3_io_methods kFileMethods = {1,
                                         Close,
                                         Read,
                                         Write,
                                         Truncate,
                                         Sync,
                                         FileSize,
                                         Lock,
                                         Unlock,
                                         CheckReservedLock,
                                         FileControl,
                                         SectorSize,
                                         DeviceCharacteristics,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  PowerLossFile* wrapper = Wrapper(file);
  wrapper->base.pMethods = nullptr;
  wrapper->name = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0 ? nullptr : name;
  wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
  sqlite3_vfs* base = State().base;
  const int code = base->xOpen(base, name, wrapper->real, flags, outFlags);
  // SQLite closes a file whose methods are set, also after a failed open.
  if (wrapper->real->pMethods != nullptr) wrapper->base.pMethods = &kFileMethods;
  return code;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
  PowerLossState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  const int code = state.base->xDelete(state.base, name, syncFolder);
  if (code == SQLITE_OK) ForgetChanges(state, name);
  return code;
}

}  // namespace

bool PowerLossVfs::Install(const PowerLossPlan& plan) {
  PowerLossState& state = State();
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (base == nullptr || state.base != nullptr) return false;
  state.base = base;
  state.plan = plan;
  // Everything but opening and removing files is the wrapped VFS's own, with its own data.
  static sqlite3_vfs vfs = *base;
  vfs.pNext = nullptr;
  vfs.szOsFile = static_cast<int>(sizeof(PowerLossFile)) + base->szOsFile;
  vfs.zName = "mm-power-loss";
  vfs.xOpen = Open;
  vfs.xDelete = Delete;
  return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
}

int PowerLossVfs::Events() {
  PowerLossState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.events;
}

}  // namespace reliability
