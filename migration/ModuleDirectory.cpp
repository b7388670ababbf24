/*
 * Takes a module's full file name from Windows, cuts it after the last separator and converts the
 * rest to UTF-8.
 */
#include "migration/ModuleDirectory.h"

#include <vector>

#include "platform/paths.h"
#include "support/TextEncoding.h"

bool GetModuleDirectory(HMODULE module, std::string* directory) {
  directory->clear();
  try {
    std::vector<WCHAR> name;
    DWORD length = 0;
    for (DWORD room = MAX_PATH;; room *= 2) {
      name.assign(room, 0);
      length = GetModuleFileNameW(module, name.data(), room);
      if (length == 0) return false;
      if (length < room) break;  // `room` itself means the name was cut to fit
      // The room doubles from 260 units, so the last try has 33280.
      if (room >= kMaxModuleNameUnits) return false;
    }
    size_t folderLength = length;
    // Stops just past the separator: 12 units of C:\App\x.dll become 7.
    while (folderLength > 0 &&
           name[folderLength - 1] != static_cast<WCHAR>(platform::kPathSeparator)) {
      --folderLength;
    }
    if (folderLength == 0) return false;
    return WideToUtf8Exactly(name.data(), folderLength, directory);
  } catch (...) {
    directory->clear();
    return false;
  }
}
