#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/mailmigrate-run/HostPlatform.h"

namespace host {

const char kPathSeparator = '/';

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::string();
  std::string absolute(buffer.data());
  if (absolute.empty() || absolute.back() != '/') absolute += '/';
  return absolute + path;
}

bool IsFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<std::string> ListFolders(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return names;
  // Each call reads a stream of its own, and the folders are listed before any run starts
  // its threads.
  while (const dirent* entry = readdir(folder)) {  // NOLINT(concurrency-mt-unsafe)
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (IsDirectory(path + kPathSeparator + name)) names.push_back(name);
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

// A link to the same library file, left by a run that was killed before it
// could remove its link, is taken as it is; any other entry is kept and refused.
static bool IsLinkToLibrary(const std::string& library, const std::string& link) {
  struct stat linkStatus, linkTarget, libraryStatus;
  return lstat(link.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode) &&
         stat(link.c_str(), &linkTarget) == 0 && stat(library.c_str(), &libraryStatus) == 0 &&
         linkTarget.st_dev == libraryStatus.st_dev && linkTarget.st_ino == libraryStatus.st_ino;
}

bool PlaceLibraryLink(const std::string& library, const std::string& link, std::string& error) {
  if (symlink(library.c_str(), link.c_str()) == 0) return true;
  const int reason = errno;
  if (reason == EEXIST && IsLinkToLibrary(library, link)) return true;
  // The link is placed before any run starts its threads.
  error = "cannot make the link " + link + ": " +
          std::strerror(reason);  // NOLINT(concurrency-mt-unsafe)
  return false;
}

void RemoveLibraryLink(const std::string& link) { unlink(link.c_str()); }

// The library stays loaded until the program ends: it keeps process-wide state
// (its trace log) for the life of the process, which unloading would strand.
CLoadedLibrary::~CLoadedLibrary() = default;

bool CLoadedLibrary::Load(const std::string& path, std::string& error) {
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_handle == nullptr) {
    // The library is loaded before any run starts its threads.
    const char* reason = dlerror();  // NOLINT(concurrency-mt-unsafe)
    error = reason != nullptr ? reason : "cannot load " + path;
    return false;
  }
  void* symbol = dlsym(m_handle, "convert");
  if (symbol == nullptr) {
    error = path + " has no function convert";
    return false;
  }
  m_convert = reinterpret_cast<mailmigrate_convert_fn>(symbol);
  return true;
}

bool CLoadedLibrary::ReportsPath(const std::string& path, std::string& reported) const {
  Dl_info info;
  if (m_convert == nullptr || dladdr(reinterpret_cast<void*>(m_convert), &info) == 0 ||
      info.dli_fname == nullptr) {
    reported.clear();
    return false;
  }
  reported = info.dli_fname;
  return reported == path;
}

}  // namespace host
