#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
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

std::string ArgumentText(const std::string& argument) { return argument; }

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::string();
  std::string absolute(buffer.data());
  if (absolute.empty() || absolute.back() != '/') absolute += '/';
  return absolute + path;
}

bool EndsInSeparator(const std::string& path) { return !path.empty() && path.back() == '/'; }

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

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && S_ISDIR(first.st_mode) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

enum class LinkState { kMissing, kSameLibrary, kOtherLink, kInTheWay };

// What is at `link` now: a link to the library file (left by a run that was
// killed before it could remove it), a link to anything else (or to
// nothing), or an entry that is no link and so not this program's.
LinkState StateOf(const std::string& library, const std::string& link) {
  struct stat linkStatus, linkTarget, libraryStatus;
  if (lstat(link.c_str(), &linkStatus) != 0) return LinkState::kMissing;
  if (!S_ISLNK(linkStatus.st_mode)) return LinkState::kInTheWay;
  if (stat(link.c_str(), &linkTarget) == 0 && stat(library.c_str(), &libraryStatus) == 0 &&
      linkTarget.st_dev == libraryStatus.st_dev && linkTarget.st_ino == libraryStatus.st_ino) {
    return LinkState::kSameLibrary;
  }
  return LinkState::kOtherLink;
}

std::string ErrorText(int reason) {
  // Links are placed before any run starts its threads.
  return std::strerror(reason);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace

bool PlaceLibraryLink(const std::string& library, const std::string& link, std::string& error) {
  // Another program may change the entry between a look and a step: a few
  // tries, never more.
  for (int attempt = 0; attempt < 3; ++attempt) {
    switch (StateOf(library, link)) {
      case LinkState::kSameLibrary:
        return true;
      case LinkState::kInTheWay:
        error = link +
                " is in the way: it is not a link this program placed (remove it, or "
                "choose another --root)";
        return false;
      case LinkState::kMissing:
        if (symlink(library.c_str(), link.c_str()) == 0) return true;
        if (errno == EEXIST) continue;
        error = "cannot make the link " + link + ": " + ErrorText(errno);
        return false;
      case LinkState::kOtherLink: {
        // A new link beside it, moved over it in one step.
        const std::string fresh = link + ".new";
        unlink(fresh.c_str());
        if (symlink(library.c_str(), fresh.c_str()) != 0) {
          error = "cannot make the link " + fresh + ": " + ErrorText(errno);
          return false;
        }
        if (rename(fresh.c_str(), link.c_str()) == 0) return true;
        const int reason = errno;
        unlink(fresh.c_str());
        error = "cannot replace the link " + link + ": " + ErrorText(reason);
        return false;
      }
    }
  }
  error = "cannot place the link " + link + ": it keeps changing";
  return false;
}

namespace {

std::atomic<int> g_stopSignals{0};

extern "C" void OnStopSignal(int signalNumber) {
  if (g_stopSignals.fetch_add(1) > 0) {
    // The second one: as if no handler were there.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
  }
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = OnStopSignal;
  // The library's reads and writes go on as if no signal had come.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return g_stopSignals.load() > 0; }

void StopReported() {}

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
