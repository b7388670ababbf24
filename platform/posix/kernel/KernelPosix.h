#ifndef MAILMIGRATE_PLATFORM_POSIX_KERNEL_KERNELPOSIX_H
#define MAILMIGRATE_PLATFORM_POSIX_KERNEL_KERNELPOSIX_H

// Stand-ins for the Windows kernel services the library uses, with the
// Windows names, types and contracts. Paths use '/' where Windows uses '\'.
// The A calls take file names as the file system's own bytes: no code-page
// conversion is applied to a path on its way to the system. The W calls take
// UTF-16 names, which the file system spells in UTF-8.
#include <pthread.h>

#include <cstdint>

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef char16_t WCHAR;  // a UTF-16 code unit, as on Windows
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HMODULE;  // any address inside the loaded module
typedef HMODULE HINSTANCE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define WINAPI
#define MAX_PATH 260
#define CP_ACP 0u
#define CP_UTF8 65001u
#define CP_UTF16LE 1200u  // for tests; Windows offers UTF-16 only as the wide side
#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_DEVICE 0x40u
#define FILE_ATTRIBUTE_NORMAL 0x80u

// The full file name of the module that contains `module` (an address inside
// it; null names the program, as on Windows), as GetModuleFileNameA does:
// copies at most size - 1 bytes and a NUL; returns the length copied, `size`
// when the name was cut, 0 on failure. The name is absolute even when the
// module was loaded by a relative one.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// GetModuleFileNameA in UTF-16: the file system's UTF-8 name converted (0,
// with ERROR_INVALID_NAME, when it is not UTF-8). Copies at most size - 1
// units and a NUL; returns the units copied, or `size` with
// ERROR_INSUFFICIENT_BUFFER when the name was cut (a pair of surrogates may be
// cut between them, as Windows cuts units), 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// Copies `existing` to `target`. With failIfExists the target is never
// overwritten. The copy is written to a temporary file in the target's folder,
// flushed to disk and only then moved into place, so a half-written target is
// never seen. Returns FALSE when the copy was not made.
BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists);

#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NOT_SAME_DEVICE 17u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_INVALID_FLAGS 1004u

// Removes a file (not a folder). FALSE when nothing was removed, with the
// reason in GetLastError: ERROR_SHARING_VIOLATION while a hold of this
// process is open on the file (FileHold.h), as Windows refuses to
// delete a file some handle has open without delete sharing;
// ERROR_ACCESS_DENIED for a file GetFileAttributesA calls read-only, as
// Windows refuses to delete a file with FILE_ATTRIBUTE_READONLY (clear the
// attribute first), and for a folder; ERROR_FILE_NOT_FOUND when there is no
// such file; ERROR_ACCESS_DENIED else.
BOOL DeleteFileA(LPCSTR path);

#define MOVEFILE_REPLACE_EXISTING 0x1u
#define MOVEFILE_WRITE_THROUGH 0x8u

// Gives the file (or folder) `existing` the name `newName` on the same file
// system; FALSE when nothing moved, with the reason in GetLastError.
// Without MOVEFILE_REPLACE_EXISTING an existing `newName` is never replaced
// (ERROR_ALREADY_EXISTS); with it, a file there is replaced in one step,
// so that a reader sees the old file or the new one, but a folder or a
// read-only file is not (ERROR_ACCESS_DENIED). With MOVEFILE_WRITE_THROUGH
// the call returns once the moved file and the name are on disk. The
// stand-in takes no other flag (ERROR_INVALID_PARAMETER; it copies nothing,
// so another file system gives ERROR_NOT_SAME_DEVICE). Either name held by
// this process (FileHold.h) gives ERROR_SHARING_VIOLATION, as a handle
// without delete sharing does on Windows; a missing `existing` gives
// ERROR_FILE_NOT_FOUND, a missing folder ERROR_PATH_NOT_FOUND, a full disk
// ERROR_DISK_FULL, anything else ERROR_ACCESS_DENIED.
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);

// The calling thread's last error code, as the failing service set it.
DWORD GetLastError();
void SetLastError(DWORD error);

// INVALID_FILE_ATTRIBUTES when no entry of that name exists; otherwise
// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_DEVICE for anything
// that is not a regular file either (a FIFO, a socket, a character or block
// device), FILE_ATTRIBUTE_READONLY for a regular file its owner may not
// write, FILE_ATTRIBUTE_NORMAL for the rest. A symbolic link tells what it
// leads to.
DWORD GetFileAttributesA(LPCSTR path);

// Makes a file read-only when `attributes` holds FILE_ATTRIBUTE_READONLY (no
// one may write it) and writable by its owner otherwise (the owner's write
// permission is added; other permissions stay). A folder keeps its
// permissions. FALSE when no entry of that name exists or its permissions
// could not be changed.
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);

// The wide file services: the calls above of the same name with an A, for a
// NUL-terminated UTF-16 path. The file system spells names in UTF-8: the path
// is converted, and one that is not well-formed UTF-16 (an unpaired
// surrogate) names no file, so the call fails with ERROR_INVALID_NAME
// (GetFileAttributesW: INVALID_FILE_ATTRIBUTES) as Windows fails a name it
// refuses. A null path fails as the A call fails one.
DWORD GetFileAttributesW(LPCWSTR path);
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
BOOL DeleteFileW(LPCWSTR path);
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags);

// An open file, from CreateFileW; CloseHandle lets go of it.
typedef void* HANDLE;
// What CreateFileW gives when it fails: a value no open file has, not null
// (as on Windows, where it is -1).
HANDLE InvalidHandleValue();
#define INVALID_HANDLE_VALUE (InvalidHandleValue())
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
union LARGE_INTEGER {
  int64_t QuadPart;
};

// Opens the regular file at `path` for GENERIC_READ and/or GENERIC_WRITE:
// OPEN_EXISTING an existing one, CREATE_NEW a new one (ERROR_FILE_EXISTS when
// there is one), CREATE_ALWAYS a new or emptied one. `security` and
// `templateFile` must be null and `flags` 0 or FILE_ATTRIBUTE_NORMAL; any
// other value, access or disposition gives ERROR_INVALID_PARAMETER.
// INVALID_HANDLE_VALUE on failure, with GetLastError: ERROR_FILE_NOT_FOUND
// (no such file), ERROR_PATH_NOT_FOUND (no such folder), ERROR_INVALID_NAME
// (see above), ERROR_ACCESS_DENIED (a folder, a device, a read-only file
// opened to write, permissions). Without FILE_SHARE_DELETE in `share` the
// handle holds the file as FileHold.h does, so it is neither deleted nor
// moved while open; the other share flags are not checked between handles.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
// Reads up to `size` bytes at the handle's position; *read 0 at the end of
// the file. `overlapped` must be null. FALSE on failure.
BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, void* overlapped);
// Writes all `size` bytes at the handle's position; FALSE on failure (a full
// disk: ERROR_DISK_FULL), *written telling how many were.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* written, void* overlapped);
// Returns once what was written through the handle is on disk.
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL CloseHandle(HANDLE file);

// The calling thread's id, stable for the thread's life and distinct between
// live threads.
DWORD GetCurrentThreadId();

// The calling process's id, distinct between live processes.
DWORD GetCurrentProcessId();

// A recursive mutex: the owning thread may enter again; it stays owned until
// left as often as entered.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Code-page conversion with the Windows contract, for CP_ACP (the code page
// named by the build, Windows-1252 by default), CP_UTF8, CP_UTF16LE and any
// Windows code page number iconv knows as CP<n>. `length` -1 means up to and
// including the NUL; a NUL within `length` converts like any character. With
// `outSize` 0 they return the length the result needs; otherwise they convert
// into `out` and return the units/bytes written; 0 on any failure, with the
// reason in GetLastError: ERROR_INVALID_PARAMETER (bad arguments, an unknown
// code page), ERROR_INVALID_FLAGS, ERROR_INSUFFICIENT_BUFFER (too small a
// buffer).
//
// MultiByteToWideChar takes no flags; invalid input bytes become U+FFFD.
//
// WideCharToMultiByte: a character the code page has no byte form of its own
// for becomes '?' (or the first byte of `defaultChar`), a surrogate pair
// counting as one character, and `usedDefaultChar` tells whether that
// happened. A byte form of its own is one that converts back to the same
// character: what Windows gives under WC_NO_BEST_FIT_CHARS, the one flag a
// byte code page takes here. Without that flag Windows may write a
// look-alike's byte instead (a best fit, 'A' for U+0100) and not report it;
// the stand-in never does, so its result is the same with or without the
// flag. The code pages that take no flags on Windows (UTF-7, UTF-8, 42,
// 50220-50229, 57002-57011) refuse it with ERROR_INVALID_FLAGS. For CP_UTF8 and CP_UTF16LE, which
// hold every character, `defaultChar` and `usedDefaultChar` must be null (ERROR_INVALID_PARAMETER,
// as on Windows); an unpaired surrogate becomes U+FFFD there.
#define WC_NO_BEST_FIT_CHARS 0x400u
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out,
                        int outSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out,
                        int outSize, LPCSTR defaultChar, BOOL* usedDefaultChar);

// The characters of a code page, with the Windows contracts. The ANSI code
// page is the one the build names (MAILMIGRATE_ANSI_CODEPAGE).
typedef unsigned char BYTE;
typedef uint16_t WORD;

UINT GetACP();

// TRUE when `testChar` can be the first byte of a two-byte character of
// `codePage` (CP_ACP: the ANSI code page). Only the double-byte code pages
// have lead bytes: 932 (0x81-0x9F, 0xE0-0xFC), 936, 949 and 950 (0x81-0xFE)
// and 1361 (0x84-0xD3, 0xD8-0xDE, 0xE0-0xF9); every other code page the
// conversions take, UTF-8 included, has none. A code page they do not take
// gives FALSE with ERROR_INVALID_PARAMETER. Whether the byte after a lead byte
// makes a character with it is not checked.
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);

// The character after the one at `current` in `codePage`: two bytes on for a
// lead byte (IsDBCSLeadByteEx) followed by a byte other than NUL, one byte on
// for any other byte (a lead byte before the terminator stands alone), and
// `current` itself at the terminator. `flags` is reserved and not looked at.
// A code page IsDBCSLeadByteEx refuses is walked byte by byte, with
// ERROR_INVALID_PARAMETER. Null when `current` is null.
LPSTR CharNextExA(WORD codePage, LPCSTR current, DWORD flags);

// The library's entry point, defined by the library and called by the loader
// stand-in when the shared library is loaded (DLL_PROCESS_ATTACH) and unloaded.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

#endif  // MAILMIGRATE_PLATFORM_POSIX_KERNEL_KERNELPOSIX_H
