#include "platform/posix/kernel/FileHold.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <utility>

namespace {

typedef std::pair<uint64_t, uint64_t> FileKey;  // device, inode

// The open holds of the process, by file; a count per file. Never destroyed,
// so that holds let go of during the process's exit still find them.
std::mutex& HoldsLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::map<FileKey, unsigned>& OpenHolds() {
  static auto* holds = new std::map<FileKey, unsigned>;
  return *holds;
}

bool KeyOf(const std::string& path, FileKey* key) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  *key = FileKey(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
  return true;
}

}  // namespace

CFileHold::CFileHold(const std::string& path) {
  FileKey key;
  if (!KeyOf(path, &key)) return;
  std::lock_guard<std::mutex> lock(HoldsLock());
  ++OpenHolds()[key];
  m_device = key.first;
  m_inode = key.second;
  m_held = true;
}

CFileHold::~CFileHold() {
  if (!m_held) return;
  std::lock_guard<std::mutex> lock(HoldsLock());
  auto found = OpenHolds().find(FileKey(m_device, m_inode));
  if (found != OpenHolds().end() && --found->second == 0) OpenHolds().erase(found);
}

bool CFileHold::IsHeld(const std::string& path) {
  FileKey key;
  if (!KeyOf(path, &key)) return false;
  std::lock_guard<std::mutex> lock(HoldsLock());
  return OpenHolds().count(key) != 0;
}
