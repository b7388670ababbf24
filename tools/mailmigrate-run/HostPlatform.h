#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_HOSTPLATFORM_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_HOSTPLATFORM_H

#include <cstdio>
#include <string>
#include <vector>

#include "mailmigrate.h"

// What the host program needs of the operating system; one implementation per
// platform (HostPosix.cpp, HostWin32.cpp).
namespace host {

// The separator between folder names. Paths and folder names are UTF-8: on
// POSIX the file system's own bytes, on Windows the UTF-16 names of the
// system converted.
extern const char kPathSeparator;

// A command-line argument as such a UTF-8 text: on POSIX as it is (the
// terminal's UTF-8), on Windows decoded from the ANSI code page.
std::string ArgumentText(const std::string& argument);

// The full path of the running program; empty when it cannot be obtained.
std::string ExecutablePath();

// `path` made absolute against the current folder, without resolving links.
std::string AbsolutePath(const std::string& path);

// True when the last character of `path` (UTF-8, as every path the program
// holds) separates folder names: '\' or '/' on Windows, '/' on POSIX. In
// UTF-8 neither byte is ever part of another character, whatever the ANSI
// code page the name came from.
bool EndsInSeparator(const std::string& path);

bool IsFile(const std::string& path);
bool IsDirectory(const std::string& path);

// The names of the folders directly inside `path` ("." and ".." left out), in
// byte order; empty when `path` cannot be listed.
std::vector<std::string> ListFolders(const std::string& path);

// True when `stream` writes to a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// True when `a` and `b` name the same folder (links resolved where the
// platform has them, case ignored where it does).
bool SameFolder(const std::string& a, const std::string& b);

// Makes `link` stand for the library at `library`, so that the library loaded
// through `link` sees itself in the link's folder: a symbolic link on POSIX,
// a copy on Windows. What a killed run left there is taken as it is when it
// is the same (a link to the same file, a copy of the same bytes) and
// replaced in one step when it is not (a new link or copy made beside it is
// moved over it). On POSIX an entry there that is not a link is never
// replaced. Tries a bounded number of times; false, with `error` set to one
// line, when nothing usable is there.
bool PlaceLibraryLink(const std::string& library, const std::string& link, std::string& error);

// Removes what PlaceLibraryLink made.
void RemoveLibraryLink(const std::string& link);

// Asks SIGINT and SIGTERM (Windows: Ctrl-C, Ctrl-Break and the console's
// closing) to request a stop instead of ending the program; a second one
// ends the program at once. Call once, before any thread starts.
void InstallStopHandlers();
// True once a stop was requested.
bool StopRequested();
// Tells the handlers that the program has reported everything: on Windows a
// console being closed waits for this (for a few seconds at most).
void StopReported();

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
