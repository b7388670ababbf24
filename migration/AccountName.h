#ifndef MAILMIGRATE_MIGRATION_ACCOUNTNAME_H
#define MAILMIGRATE_MIGRATION_ACCOUNTNAME_H

#include "platform/kernel.h"

// True when `account`, text of the ANSI code page, names a single folder
// directly below mail/ (IsSingleFolderNameInCodePage with CP_ACP), as the
// system's ANSI file calls read it. Never throws.
bool IsSingleFolderName(const char* account);

// True when `account`, text of `codePage`, names a single folder: not null,
// not empty, not "." or "..", no longer than MAX_PATH bytes, and free of the
// characters '\', '/', ':' and the control characters (bytes below 0x20 and
// 0x7F). The name is read character by character as the code page reads it:
// in a double-byte code page the byte after a lead byte (IsDBCSLeadByteEx) is
// the second half of that character, so 0x5C there is no separator; a lead
// byte at the end, which would take the '\' after it as its second half, is
// refused. The name must also come back byte for byte through
// MultiByteToWideChar and WideCharToMultiByte, which refuses a pair that is
// no character of the code page. Never throws.
bool IsSingleFolderNameInCodePage(const char* account, UINT codePage);

#endif  // MAILMIGRATE_MIGRATION_ACCOUNTNAME_H
