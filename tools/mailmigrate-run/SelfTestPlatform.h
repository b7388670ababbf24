#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_SELFTESTPLATFORM_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_SELFTESTPLATFORM_H

// What the self-test needs of the operating system; one implementation per
// platform (SelfTestPosix.cpp, SelfTestWin32.cpp). Every path is UTF-8 on
// every system: on Windows each call converts it to UTF-16 and uses the wide
// functions, so a temporary folder outside the ANSI code page (a user name
// in another script) works as any other. Nothing here throws or prints.
#include <string>

#include "mailmigrate.h"

namespace selftest {

// The separator between folder names.
extern const char kSeparator;

// The folder of the running program, ending in the separator; empty when it
// cannot be told.
std::string ProgramFolder();

// Makes a new, empty folder of this run's own below the user's temporary
// folder (Windows: GetTempPathW; POSIX: TMPDIR, else /tmp) and gives its
// path, ending in the separator. Empty, with `error` set to one line, when
// none can be made.
std::string MakeTemporaryFolder(std::string& error);

// Makes the folder `path` (its parent exists); true when it is there after.
bool MakeFolder(const std::string& path);
bool FileExists(const std::string& path);
// Copies the file `from` to `to`, which must not exist yet. False, with
// `error` set, when it could not.
bool CopyWholeFile(const std::string& from, const std::string& to, std::string& error);
// The whole file into `bytes`; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Removes `path` and everything below it, read-only files included; false
// when anything stays.
bool RemoveTree(const std::string& path);

// What was found of one of the services the library reads mail.003 through.
struct ServiceFound {
  bool found = false;
  std::string version;  // with found: its version and where it was found
  std::string problem;  // without found: one line saying what is missing
};

// ADO: on Windows ADODB.Connection's Version property, from an object made
// through the ProgID; on POSIX the stand-in's label.
ServiceFound FindAdo();
// The Jet OLE DB 4.0 provider: on Windows its registration (the class of its
// ProgID, the in-process server's file and that file's version); on POSIX
// the stand-in reader's label. Call on a thread that may enter COM's
// single-threaded apartment; it leaves it again before returning.
ServiceFound FindJetProvider();

}  // namespace selftest

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_SELFTESTPLATFORM_H
