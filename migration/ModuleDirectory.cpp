#include "migration/ModuleDirectory.h"

#include <cstring>

#include "platform/paths.h"

bool GetModuleDirectory(char* buffer, DWORD size, HMODULE module) {
  if (buffer == nullptr || size == 0) return false;
  const DWORD length = GetModuleFileNameA(module, buffer, size);
  // A length of `size` means the name was cut to fit.
  if (length == 0 || length >= size) return false;
  buffer[length] = '\0';
  char* lastSeparator = std::strrchr(buffer, platform::kPathSeparator);
  if (lastSeparator == nullptr) return false;
  lastSeparator[1] = '\0';
  return true;
}
