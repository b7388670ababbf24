#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_HOSTPLATFORM_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_HOSTPLATFORM_H

#include <cstdio>
#include <string>
#include <vector>

#include "mailmigrate.h"

// What the host program needs of the operating system; one implementation per
// platform (HostPosix.cpp, HostWin32.cpp).
namespace host {

// The separator between folder names.
extern const char kPathSeparator;

// The full path of the running program; empty when it cannot be obtained.
std::string ExecutablePath();

// `path` made absolute against the current folder, without resolving links.
std::string AbsolutePath(const std::string& path);

bool IsFile(const std::string& path);
bool IsDirectory(const std::string& path);

// The names of the folders directly inside `path` ("." and ".." left out), in
// byte order; empty when `path` cannot be listed.
std::vector<std::string> ListFolders(const std::string& path);

// True when `stream` writes to a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// Makes `link` stand for the library at `library`, so that the library loaded
// through `link` sees itself in the link's folder. Never replaces an existing
// entry, but takes a link to the same library file that is there already (a
// killed run leaves its link behind). False, with `error` set, when nothing
// was made.
bool PlaceLibraryLink(const std::string& library, const std::string& link, std::string& error);

// Removes what PlaceLibraryLink made.
void RemoveLibraryLink(const std::string& link);

// The library loaded from one path. Where a loaded library's file can be
// removed (POSIX) it stays loaded until the program ends; elsewhere it is
// unloaded on destruction, so that its file can go.
class CLoadedLibrary {
 public:
  CLoadedLibrary() = default;
  // Defined per platform: the Windows one unloads the library.
  ~CLoadedLibrary();  // NOLINT(performance-trivially-destructible)
  CLoadedLibrary(const CLoadedLibrary&) = delete;
  CLoadedLibrary& operator=(const CLoadedLibrary&) = delete;

  // Loads the library at `path` and looks up `convert`. False, with `error`
  // set, when either fails.
  bool Load(const std::string& path, std::string& error);
  // True when the loaded library reports `path` as its own file name, so the
  // paths it derives start in that file's folder.
  bool ReportsPath(const std::string& path, std::string& reported) const;
  mailmigrate_convert_fn Convert() const { return m_convert; }

 private:
  void* m_handle = nullptr;
  mailmigrate_convert_fn m_convert = nullptr;
};

}  // namespace host

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_HOSTPLATFORM_H
