#include <io.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "tools/mailmigrate-run/HostPlatform.h"

namespace host {

const char kPathSeparator = '\\';

namespace {

// The module file name of `module` (null: the program); empty on failure.
std::string ModuleFileName(HMODULE module) {
  std::vector<char> buffer(32768);
  const DWORD size = static_cast<DWORD>(buffer.size());
  const DWORD length = GetModuleFileNameA(module, buffer.data(), size);
  if (length == 0 || length >= size) return std::string();
  return std::string(buffer.data(), length);
}

std::string LastErrorText(const std::string& what) {
  return what + " (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

std::string ExecutablePath() { return ModuleFileName(nullptr); }

std::string AbsolutePath(const std::string& path) {
  std::vector<char> buffer(32768);
  const DWORD size = static_cast<DWORD>(buffer.size());
  const DWORD length = GetFullPathNameA(path.c_str(), size, buffer.data(), nullptr);
  if (length == 0 || length >= size) return std::string();
  return std::string(buffer.data(), length);
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> ListFolders(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

// Symbolic links need a privilege most accounts lack: the library itself is
// copied in (never over an existing file).
bool PlaceLibraryLink(const std::string& library, const std::string& link, std::string& error) {
  if (CopyFileA(library.c_str(), link.c_str(), TRUE)) return true;
  error = LastErrorText("cannot place the library at " + link);
  return false;
}

void RemoveLibraryLink(const std::string& link) { DeleteFileA(link.c_str()); }

CLoadedLibrary::~CLoadedLibrary() {
  if (m_handle != nullptr) FreeLibrary(static_cast<HMODULE>(m_handle));
}

bool CLoadedLibrary::Load(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    error = LastErrorText("cannot load " + path);
    return false;
  }
  m_handle = module;
  FARPROC symbol = GetProcAddress(module, "convert");
  if (symbol == nullptr) {
    error = path + " has no function convert";
    return false;
  }
  m_convert = reinterpret_cast<mailmigrate_convert_fn>(reinterpret_cast<void*>(symbol));
  return true;
}

bool CLoadedLibrary::ReportsPath(const std::string& path, std::string& reported) const {
  reported = m_handle != nullptr ? ModuleFileName(static_cast<HMODULE>(m_handle)) : std::string();
  return !reported.empty() && lstrcmpiA(reported.c_str(), path.c_str()) == 0;
}

}  // namespace host
