#include "tests/reliability/FaultInjectingVfs.h"

#include <sqlite3.h>

#include <array>

namespace reliability {

namespace {

constexpr size_t kKinds = 6;

// The state of the one fault-injecting VFS of the process.
struct FaultState {
  sqlite3_vfs* base = nullptr;
  bool armed = false;
  FaultKind kind = FaultKind::kOpen;
  int nth = 0;
  FaultPersistence persistence = FaultPersistence::kOnce;
  int code = 0;  // what a failing call returns; 0: the kind's own error
  std::array<int, kKinds> calls{};
  int failures = 0;
  int sleeps = 0;
};

FaultState& State() {
  static FaultState state;
  return state;
}

// The error a failing call of the kind returns.
int FailureCode(int kindsOwn) { return State().code != 0 ? State().code : kindsOwn; }

// Counts one call of `kind`; true when it is to fail.
bool Trips(FaultKind kind) {
  FaultState& state = State();
  const int call = ++state.calls[static_cast<size_t>(kind)];
  if (!state.armed || kind != state.kind) return false;
  const bool fails =
      call == state.nth || (state.persistence == FaultPersistence::kFromThenOn && call > state.nth);
  if (fails) ++state.failures;
  return fails;
}

// A file of the wrapping VFS: its own methods, then the wrapped VFS's file right behind it.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }

int Close(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  if (Trips(FaultKind::kRead)) return FailureCode(SQLITE_IOERR_READ);
  return Real(file)->pMethods->xRead(Real(file), out, amount, offset);
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  if (Trips(FaultKind::kWrite)) return FailureCode(SQLITE_IOERR_WRITE);
  return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  if (Trips(FaultKind::kSync)) return FailureCode(SQLITE_IOERR_FSYNC);
  return Real(file)->pMethods->xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level) {
  if (Trips(FaultKind::kLock)) return FailureCode(SQLITE_IOERR_LOCK);
  return Real(file)->pMethods->xLock(Real(file), level);
}

int Unlock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xUnlock(Real(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* reserved) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), reserved);
}

int FileControl(sqlite3_file* file, int operation, void* argument) {
  return Real(file)->pMethods->xFileControl(Real(file), operation, argument);
}

int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }

int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

// Version 1 methods: no shared memory (no WAL) and no memory mapping, which the new store,
// in rollback-journal mode, does not use.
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
  FaultFile* wrapper = reinterpret_cast<FaultFile*>(file);
  wrapper->base.pMethods = nullptr;
  wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
  if (Trips(FaultKind::kOpen)) return FailureCode(SQLITE_CANTOPEN);
  sqlite3_vfs* base = State().base;
  const int code = base->xOpen(base, name, wrapper->real, flags, outFlags);
  // SQLite closes a file whose methods are set, also after a failed open.
  if (wrapper->real->pMethods != nullptr) wrapper->base.pMethods = &kFileMethods;
  return code;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
  if (Trips(FaultKind::kDelete)) return FailureCode(SQLITE_IOERR_DELETE);
  return State().base->xDelete(State().base, name, syncFolder);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* result) {
  return State().base->xAccess(State().base, name, flags, result);
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return State().base->xFullPathname(State().base, name, size, out);
}

void* DlOpen(sqlite3_vfs*, const char* name) { return State().base->xDlOpen(State().base, name); }
void DlError(sqlite3_vfs*, int size, char* out) { State().base->xDlError(State().base, size, out); }
void (*DlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
  return State().base->xDlSym(State().base, library, symbol);
}
void DlClose(sqlite3_vfs*, void* library) { State().base->xDlClose(State().base, library); }

int Randomness(sqlite3_vfs*, int size, char* out) {
  return State().base->xRandomness(State().base, size, out);
}

int Sleep(sqlite3_vfs*, int microseconds) {
  ++State().sleeps;
  return State().base->xSleep(State().base, microseconds);
}

int CurrentTime(sqlite3_vfs*, double* now) { return State().base->xCurrentTime(State().base, now); }

int GetLastError(sqlite3_vfs*, int size, char* out) {
  return State().base->xGetLastError(State().base, size, out);
}

int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
  return State().base->xCurrentTimeInt64(State().base, now);
}

sqlite3_vfs MakeVfs(sqlite3_vfs* base) {
  sqlite3_vfs vfs{};
  vfs.iVersion = 2;
  vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + base->szOsFile;
  vfs.mxPathname = base->mxPathname;
  vfs.zName = "mm-fault-injecting";
  vfs.xOpen = Open;
  vfs.xDelete = Delete;
  vfs.xAccess = Access;
  vfs.xFullPathname = FullPathname;
  vfs.xDlOpen = DlOpen;
  vfs.xDlError = DlError;
  vfs.xDlSym = DlSym;
  vfs.xDlClose = DlClose;
  vfs.xRandomness = Randomness;
  vfs.xSleep = Sleep;
  vfs.xCurrentTime = CurrentTime;
  vfs.xGetLastError = GetLastError;
  vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  return vfs;
}

}  // namespace

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kOpen:
      return "open";
    case FaultKind::kRead:
      return "read";
    case FaultKind::kWrite:
      return "write";
    case FaultKind::kSync:
      return "sync";
    case FaultKind::kLock:
      return "lock";
    case FaultKind::kDelete:
      return "delete";
  }
  return "?";
}

FaultInjectingVfs* FaultInjectingVfs::Installed() {
  static FaultInjectingVfs* installed = []() -> FaultInjectingVfs* {
    static FaultInjectingVfs instance;
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (base == nullptr || base->iVersion < 2) return nullptr;
    State().base = base;
    static sqlite3_vfs vfs = MakeVfs(base);
    if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK) return nullptr;
    return &instance;
  }();
  return installed;
}

void FaultInjectingVfs::Arm(FaultKind kind, int nth, FaultPersistence persistence, int code) {
  FaultState& state = State();
  state.calls.fill(0);
  state.failures = 0;
  state.kind = kind;
  state.nth = nth;
  state.persistence = persistence;
  state.code = code;
  state.armed = true;
}

void FaultInjectingVfs::Disarm() { State().armed = false; }

int FaultInjectingVfs::Calls(FaultKind kind) const {
  return State().calls[static_cast<size_t>(kind)];
}

int FaultInjectingVfs::Failures() const { return State().failures; }

int FaultInjectingVfs::Sleeps() const { return State().sleeps; }

void FaultInjectingVfs::ResetCounts() {
  State().calls.fill(0);
  State().failures = 0;
  State().sleeps = 0;
}

}  // namespace reliability
