/*
 * Gives the self-test its Windows side: temporary folders, file copying and reading, tree removal,
 * and probes for ADO and the Jet provider. Paths cross the public functions as UTF-8 strings and
 * are turned into UTF-16 just before each wide Win32 call, and back again for results and
 * messages. The two probes enter a COM apartment of their own, look the class up by ProgID, and
 * return either a version text or a problem text. No state is kept between calls, so the functions
 * need no set order.
 */
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ado.h"
#include "tools/mailmigrate-run/SelfTestPlatform.h"

namespace selftest {

const char kSeparator = '\\';

namespace {

// The ProgID the library's connection string names.
constexpr wchar_t kJetProgId[] = L"Microsoft.Jet.OLEDB.4.0";

// Converts in two passes, the first only measuring. Malformed UTF-8 is rejected rather than
// patched, so it yields an empty string, just as empty input does. Empty input returns early
// because the API treats a zero length as an error.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      &wide[0], units);
  return wide;
}

// Takes an explicit length, so no terminating NUL is needed or counted, and a BSTR or a buffer
// with a known length can be passed directly.
std::string Utf8(const wchar_t* wide, size_t length) {
  if (length == 0) return std::string();
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), &utf8[0], bytes, nullptr,
                      nullptr);
  return utf8;
}

std::string Utf8(const std::wstring& wide) { return Utf8(wide.data(), wide.size()); }

// The text takes 10 characters and a NUL, within the 16 reserved; E_FAIL gives 0x80004005.
std::string Hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::string ErrorText(DWORD error) { return "error " + std::to_string(error); }

// The module file name of `module` (null: the program); empty on failure.
std::wstring ModuleFileName(HMODULE module) {
  std::vector<wchar_t> buffer(32768);
  const DWORD size = static_cast<DWORD>(buffer.size());
  const DWORD length = GetModuleFileNameW(module, buffer.data(), size);
  // A path that does not fit is cut off and the buffer size is returned, so a length equal to the
  // size means truncation, not success.
  if (length == 0 || length >= size) return std::wstring();
  return std::wstring(buffer.data(), length);
}

// Enters COM's single-threaded apartment for its life, as the library does.
class CApartment {
 public:
  // A thread already in this kind of apartment gets S_FALSE, which counts as success and still
  // needs its own CoUninitialize. A thread in the other kind gets a failure, which must not be
  // balanced.
  CApartment() : m_entered(SUCCEEDED(CoInitialize(nullptr))) {}
  ~CApartment() {
    if (m_entered) CoUninitialize();
  }
  // A copy would call CoUninitialize a second time for one CoInitialize.
  CApartment(const CApartment&) = delete;
  CApartment& operator=(const CApartment&) = delete;

 private:
  bool m_entered;
};

// The default value of HKEY_CLASSES_ROOT\`key`, environment strings expanded;
// empty when there is none.
std::wstring ClassesRootDefault(const std::wstring& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
    return std::wstring();
  }
  std::vector<wchar_t> value(1024, L'\0');
  DWORD type = 0;
  // Offers the registry one character less than the buffer holds (1023 of 1024, or 2046 bytes), so
  // the last one stays NUL and ends the text even if the stored value has no terminator. A longer
  // value fails the read and is reported as empty.
  DWORD bytes = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
  const LONG read = RegQueryValueExW(opened, nullptr, nullptr, &type,
                                     reinterpret_cast<BYTE*>(value.data()), &bytes);
  RegCloseKey(opened);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::wstring();
  std::wstring text(value.data());  // the stored value may or may not end in a NUL
  if (type == REG_SZ) return text;
  std::vector<wchar_t> expanded(32768, L'\0');
  const DWORD length =
      ExpandEnvironmentStringsW(text.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
  // This length includes the NUL, so a length equal to the buffer size still fits, unlike in
  // ModuleFileName.
  if (length == 0 || length > expanded.size()) return std::wstring();
  return std::wstring(expanded.data());
}

// The file version of `path` ("4.0.9801.0"); empty, with `error` set, when it
// has none or cannot be read.
std::string FileVersion(const std::wstring& path, DWORD& error) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) {
    error = GetLastError();
    return std::string();
  }
  std::vector<BYTE> block(size);
  // Will point into `block`, not to a copy, so it is valid only while `block` lives.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
    error = GetLastError();
    return std::string();
  }
  // Each 32-bit half packs two numbers, high word first: 0x00040000 and 0x26490000 give
  // 4.0.9801.0.
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace

// Keeps the trailing backslash, so a file name can be appended directly: C:\tools\run.exe gives
// C:\tools\. An unknown module path gives an empty string.
std::string ProgramFolder() {
  const std::string path = Utf8(ModuleFileName(nullptr));
  const size_t separator = path.rfind('\\');
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string MakeTemporaryFolder(std::string& error) {
  std::vector<wchar_t> buffer(MAX_PATH + 2, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // When the buffer is too small the call returns the size it needs, so a length at or above the
  // buffer size is a failure too.
  if (length == 0 || length >= buffer.size()) {
    error = "cannot tell the temporary folder (" + ErrorText(GetLastError()) + ")";
    return std::string();
  }
  std::wstring base(buffer.data(), length);
  if (base.back() != L'\\') base += L'\\';
  const unsigned long process = GetCurrentProcessId();
  const unsigned long start = GetTickCount();
  // Creating the folder is itself the test for a free name, so no other process can take it
  // between a check and the creation. With process 4120 and tick count 500000 the names end in
  // 4120-500000, then 4120-500001, and so on. Only a taken name is retried; another error would
  // recur for each name.
  for (unsigned long attempt = 0; attempt < 100; ++attempt) {
    const std::wstring folder = base + L"mailmigrate-self-test-" + std::to_wstring(process) + L"-" +
                                std::to_wstring(start + attempt);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return Utf8(folder) + '\\';
    // Saved at once, since later calls made while building the message may overwrite the last
    // error.
    const DWORD reason = GetLastError();
    if (reason != ERROR_ALREADY_EXISTS) {
      error = "cannot make a temporary folder in " + Utf8(base) + " (" + ErrorText(reason) + ")";
      return std::string();
    }
  }
  error = "cannot make a temporary folder in " + Utf8(base) + ": every name tried is taken";
  return std::string();
}

// Succeeds for a folder that already exists, but not for a file of that name. Only the last level
// is created, so the parent must be there.
bool MakeFolder(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CopyWholeFile(const std::string& from, const std::string& to, std::string& error) {
  // TRUE makes the copy fail when the target exists, so nothing is overwritten.
  if (CopyFileW(Wide(from).c_str(), Wide(to).c_str(), TRUE)) return true;
  error = "cannot copy " + from + " to " + to + " (" + ErrorText(GetLastError()) + ")";
  return false;
}

// Shares reading, writing and deletion, so a file that others hold open can still be read if their
// own sharing mode permits it. `bytes` is untouched when the open fails, but holds the part read
// so far when a later read fails.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  std::vector<char> chunk(1 << 16);
  bool read = true;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
      read = false;
      break;
    }
    // A successful read of zero bytes marks the end: a file of 100,000 bytes arrives as 65,536,
    // then 34,464, then 0.
    if (got == 0) break;
    bytes.append(chunk.data(), got);
  }
  CloseHandle(file);
  return read;
}

bool RemoveTree(const std::string& path) {
  std::wstring folder = Wide(path);
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  // A path that is already gone counts as removed.
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  // A junction or directory link is removed as an entry of its own and never entered, so the files
  // it points to survive. The attributes are reset first because Windows refuses to delete a
  // read-only file.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(folder.c_str()) != 0
                                                        : DeleteFileW(folder.c_str()) != 0;
  }
  // Names are gathered and the search closed before anything is deleted, because an open search
  // handle would keep the folder from going away.
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  bool removed = true;
  for (const std::wstring& name : names) {
    // The recursive call stands left of &&, so the remaining entries are still tried after one has
    // failed.
    removed = RemoveTree(Utf8(folder + L"\\" + name)) && removed;
  }
  SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  return RemoveDirectoryW(folder.c_str()) != 0 && removed;
}

ServiceFound FindAdo() {
  ServiceFound found;
  // Declared before the connection pointer and so destroyed after it: the COM object must be
  // released before CoUninitialize runs.
  const CApartment apartment;
  CLSID clsid;
  HRESULT result = CLSIDFromProgID(L"ADODB.Connection", &clsid);
  if (FAILED(result)) {
    found.problem =
        "ADO is not registered: the class ADODB.Connection is unknown here "
        "(CLSIDFromProgID: " +
        Hex(result) + ")";
    return found;
  }
  _ConnectionPtr connection;
  result = connection.CreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(result)) {
    found.problem = "ADO is registered but no ADODB.Connection can be made (" + Hex(result) + ")";
    return found;
  }
  // The object is there; an ADO that does not tell its version (Wine's) is
  // still ADO.
  found.found = true;
  BSTR version = nullptr;
  result = connection->get_Version(&version);
  if (FAILED(result) || version == nullptr) {
    found.version = "version unknown: ADODB.Connection tells none (" + Hex(result) + ")";
  } else {
    found.version = "version " + Utf8(version, SysStringLen(version)) + " (ADODB.Connection)";
  }
  // The caller owns the returned BSTR; freeing a null one does nothing.
  SysFreeString(version);
  return found;
}

// Judges by the registry and the server file alone, without creating the provider: ProgID to
// CLSID, CLSID to InprocServer32, then that file's version.
ServiceFound FindJetProvider() {
  ServiceFound found;
  const CApartment apartment;
  CLSID clsid;
  const HRESULT result = CLSIDFromProgID(kJetProgId, &clsid);
  if (FAILED(result)) {
    found.problem = "no Jet provider is registered: the class " + Utf8(kJetProgId) +
                    " is unknown on this system (CLSIDFromProgID: " + Hex(result) +
                    "), so the library cannot read any mail.003 here";
    return found;
  }
  // A CLSID in braces takes 38 characters and a NUL, so 64 is enough.
  wchar_t text[64] = {};
  StringFromGUID2(clsid, text, 64);
  const std::wstring server =
      ClassesRootDefault(L"CLSID\\" + std::wstring(text) + L"\\InprocServer32");
  if (server.empty()) {
    found.problem = "the Jet provider " + Utf8(kJetProgId) + " is registered as " + Utf8(text) +
                    " but names no in-process server file";
    return found;
  }
  DWORD error = 0;
  const std::string version = FileVersion(server, error);
  // Only a missing file rules the provider out. Any other failure to read a version still counts
  // as found, with the error number shown in place of the version.
  if (version.empty() && error == ERROR_FILE_NOT_FOUND) {
    found.problem = "the Jet provider " + Utf8(kJetProgId) + " is registered but its file " +
                    Utf8(server) + " is missing";
    return found;
  }
  found.found = true;
  found.version =
      (version.empty() ? "version unknown (" + ErrorText(error) + ")" : "version " + version) +
      " (" + Utf8(kJetProgId) + ", " + Utf8(server) + ")";
  return found;
}

}  // namespace selftest
