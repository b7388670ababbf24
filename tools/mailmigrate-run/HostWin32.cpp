#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "support/TextEncoding.h"
#include "tools/mailmigrate-run/HostPlatform.h"

namespace host {

const char kPathSeparator = '\\';

namespace {

// Paths are held in UTF-8 and go to the system in UTF-16, so that a folder
// the ANSI code page cannot spell is reached all the same. A path that does
// not convert becomes empty, which names no file.
WideString Wide(const std::string& path) {
  WideString wide;
  if (!Utf8ToWideExactly(path, &wide)) wide.clear();
  return wide;
}

std::string Utf8(const WCHAR* text, size_t length) {
  std::string utf8;
  if (!WideToUtf8Exactly(text, length, &utf8)) utf8.clear();
  return utf8;
}

// The module file name of `module` (null: the program); empty on failure.
std::string ModuleFileName(HMODULE module) {
  std::vector<WCHAR> buffer(32768);
  const DWORD size = static_cast<DWORD>(buffer.size());
  const DWORD length = GetModuleFileNameW(module, buffer.data(), size);
  if (length == 0 || length >= size) return std::string();
  return Utf8(buffer.data(), length);
}

std::string LastErrorText(const std::string& what) {
  return what + " (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

std::string ExecutablePath() { return ModuleFileName(nullptr); }

std::string ArgumentText(const std::string& argument) { return AnsiToUtf8(argument.c_str()); }

std::string AbsolutePath(const std::string& path) {
  const WideString wide = Wide(path);
  if (wide.empty()) return std::string();
  std::vector<WCHAR> buffer(32768);
  const DWORD size = static_cast<DWORD>(buffer.size());
  const DWORD length = GetFullPathNameW(wide.c_str(), size, buffer.data(), nullptr);
  if (length == 0 || length >= size) return std::string();
  return Utf8(buffer.data(), length);
}

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> ListFolders(const std::string& path) {
  std::vector<std::string> names;
  const WideString pattern = Wide(path + "\\*");
  if (pattern.empty()) return names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // A name with no UTF-8 form (an unpaired surrogate) is no account.
    const std::string name = Utf8(found.cFileName, wcslen(found.cFileName));
    if (name.empty() || name == "." || name == "..") continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

bool SameFolder(const std::string& a, const std::string& b) {
  std::string first = AbsolutePath(a);
  std::string second = AbsolutePath(b);
  while (first.size() > 3 && EndsInSeparator(first)) first.pop_back();
  while (second.size() > 3 && EndsInSeparator(second)) second.pop_back();
  return !first.empty() && IsDirectory(first) &&
         lstrcmpiW(Wide(first).c_str(), Wide(second).c_str()) == 0;
}

namespace {

// True when the files at `a` and `b` hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
  HANDLE first = CreateFileW(Wide(a).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (first == INVALID_HANDLE_VALUE) return false;
  HANDLE second = CreateFileW(Wide(b).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (second == INVALID_HANDLE_VALUE) {
    CloseHandle(first);
    return false;
  }
  bool same = true;
  std::vector<char> one(1 << 16), other(1 << 16);
  for (;;) {
    DWORD gotOne = 0, gotOther = 0;
    if (!::ReadFile(first, one.data(), static_cast<DWORD>(one.size()), &gotOne, nullptr) ||
        !::ReadFile(second, other.data(), static_cast<DWORD>(other.size()), &gotOther, nullptr) ||
        gotOne != gotOther || std::memcmp(one.data(), other.data(), gotOne) != 0) {
      same = false;
      break;
    }
    if (gotOne == 0) break;
  }
  CloseHandle(first);
  CloseHandle(second);
  return same;
}

}  // namespace

// Symbolic links need a privilege most accounts lack: the library itself is
// copied in, first beside its place and then moved there in one step, so a
// run killed at any moment leaves either no copy, a whole one, or the one
// that was there before.
bool PlaceLibraryLink(const std::string& library, const std::string& link, std::string& error) {
  if (IsDirectory(link)) {
    error = link + " is in the way: it is a folder";
    return false;
  }
  if (IsFile(link) && SameBytes(library, link)) return true;
  const std::string fresh = link + ".new";
  if (!CopyFileW(Wide(library).c_str(), Wide(fresh).c_str(), FALSE)) {
    error = LastErrorText("cannot copy the library to " + fresh);
    return false;
  }
  if (MoveFileExW(Wide(fresh).c_str(), Wide(link).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  error = LastErrorText("cannot place the library at " + link);
  DeleteFileW(Wide(fresh).c_str());
  return false;
}

namespace {

LONG g_stopEvents = 0;
HANDLE g_reported = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  if (InterlockedIncrement(&g_stopEvents) > 1) TerminateProcess(GetCurrentProcess(), 130);
  // The console goes once this returns: wait a little for the report.
  if (event == CTRL_CLOSE_EVENT && g_reported != nullptr) WaitForSingleObject(g_reported, 4000);
  return TRUE;
}

}  // namespace

void InstallStopHandlers() {
  g_reported = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() { return InterlockedCompareExchange(&g_stopEvents, 0, 0) > 0; }

void StopReported() {
  if (g_reported != nullptr) SetEvent(g_reported);
}

void RemoveLibraryLink(const std::string& link) { DeleteFileW(Wide(link).c_str()); }

CLoadedLibrary::~CLoadedLibrary() {
  if (m_handle != nullptr) FreeLibrary(static_cast<HMODULE>(m_handle));
}

bool CLoadedLibrary::Load(const std::string& path, std::string& error) {
  const WideString wide = Wide(path);
  HMODULE module = wide.empty() ? nullptr : LoadLibraryW(wide.c_str());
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
  return !reported.empty() && lstrcmpiW(Wide(reported).c_str(), Wide(path).c_str()) == 0;
}

}  // namespace host
