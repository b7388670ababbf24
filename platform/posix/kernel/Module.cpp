// The file name of a loaded module.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/posix/kernel/KernelPosix.h"
#include "platform/posix/kernel/WideNames.h"

namespace {

bool ReadLink(const char* link, std::string& target) {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    const ssize_t length = readlink(link, &buffer[0], buffer.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      target = buffer;
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The name of the file mapped at `address`, from /proc/self/maps: the kernel's
// absolute name, whatever name the module was loaded by.
bool MappedFileName(const void* address, std::string& name) {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return false;
  const auto wanted = reinterpret_cast<uintptr_t>(address);
  bool found = false;
  char* line = nullptr;
  size_t capacity = 0;
  while (!found && getline(&line, &capacity, maps) > 0) {
    unsigned long start = 0;
    unsigned long end = 0;
    int pathStart = 0;
    // start-end perms offset dev inode, then blanks and the name.
    if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &pathStart) < 2 ||
        pathStart == 0 || wanted < start || wanted >= end || line[pathStart] != '/') {
      continue;
    }
    name.assign(line + pathStart);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    found = true;
  }
  std::free(line);
  std::fclose(maps);
  return found;
}

bool ModuleFileName(HMODULE module, std::string& name) {
  if (module == nullptr) return ReadLink("/proc/self/exe", name);  // the program, as on Windows
  Dl_info info;
  if (dladdr(module, &info) == 0) return false;
  if (info.dli_fname != nullptr && info.dli_fname[0] == '/') {
    name = info.dli_fname;
    return true;
  }
  // Loaded by a relative name, or the program itself: the loader's name for
  // it is not absolute. The module's first mapping starts at its base.
  return MappedFileName(info.dli_fbase, name);
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (fileName == nullptr || size == 0) return 0;
  std::string name;
  try {
    if (!ModuleFileName(module, name) || name.empty()) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (name.size() >= size) {  // cut to fit, as Windows does
    std::memcpy(fileName, name.data(), size - 1);
    fileName[size - 1] = '\0';
    return size;
  }
  std::memcpy(fileName, name.data(), name.size() + 1);
  return static_cast<DWORD>(name.size());
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (fileName == nullptr || size == 0) return 0;
  std::u16string name;
  try {
    std::string narrow;
    if (!ModuleFileName(module, narrow) || narrow.empty()) return 0;
    if (!kernel_names::WideName(narrow, &name)) {
      SetLastError(ERROR_INVALID_NAME);
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (name.size() >= size) {  // cut to fit, as Windows does
    std::memcpy(fileName, name.data(), (size - 1) * sizeof(WCHAR));
    fileName[size - 1] = u'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, name.data(), (name.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(name.size());
}
