#include "tools/mailmigrate-run/LibraryLocation.h"

#include "tools/mailmigrate-run/HostPlatform.h"

std::string FindInstalledLibrary(const std::string& executablePath) {
  const size_t separator = executablePath.rfind(host::kPathSeparator);
  if (separator == std::string::npos) return std::string();
  const std::string folder = executablePath.substr(0, separator + 1);
  const std::string name = MAILMIGRATE_LIBRARY_FILE_NAME;
  const std::string candidates[] = {
      folder + name,
      folder + ".." + host::kPathSeparator + "lib" + host::kPathSeparator + name,
  };
  for (const std::string& candidate : candidates) {
    if (host::IsFile(candidate)) return candidate;
  }
  return std::string();
}
