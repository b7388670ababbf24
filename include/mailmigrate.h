/* mailmigrate: moves one mail account's stored messages from its legacy store
 * (mail.003) into the new store (mail.004).
 *
 * The library takes every path from its own location: the account's stores
 * live in <library folder>/mail/<account>/, and <library folder>/mail/mail.004
 * is the empty store copied in when the account has none yet. */
#ifndef MAILMIGRATE_H
#define MAILMIGRATE_H

#include <stdint.h>

/* The DLL is 32-bit: a 64-bit Windows process cannot load it. Such a host
 * runs mailmigrate-run.exe (a 32-bit program in the same package) as a helper
 * process, `mailmigrate-run.exe ACCOUNT`, and then reads the account's outcome
 * record mail\ACCOUNT\mailmigrate.json (or runs `--all --json` and reads its
 * JSON lines). A 64-bit host that wants the declarations all the same defines
 * MAILMIGRATE_HELPER_PROCESS before it includes this header. */
#if defined(_WIN64) && !defined(MAILMIGRATE_HELPER_PROCESS)
#error "mailmigrate.dll is 32-bit: a 64-bit host runs mailmigrate-run.exe as a helper process"
#error "and reads the account's outcome record mailmigrate.json (or --all --json lines)"
#error "(README.md, 64-bit hosts); define MAILMIGRATE_HELPER_PROCESS for the declarations only"
#endif

#if defined(_WIN32)
#define MAILMIGRATE_CALL __cdecl
#define MAILMIGRATE_EXPORT
#elif defined(MAILMIGRATE_BUILDING_LIBRARY)
#define MAILMIGRATE_CALL
#define MAILMIGRATE_EXPORT __attribute__((visibility("default")))
#else
#define MAILMIGRATE_CALL
#define MAILMIGRATE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Migrates the account whose folder below mail/ is named `account` (a single
 * folder name in the ANSI code page) and returns the number of messages
 * written into its new store by this call; 0 when nothing was written for any
 * reason. Never throws, never prints. Safe to call again: messages already in
 * the new store are not written twice. */
MAILMIGRATE_EXPORT int32_t MAILMIGRATE_CALL convert(const char* account);

/* The type of `convert`, for hosts that look it up at run time. */
typedef int32_t(MAILMIGRATE_CALL* mailmigrate_convert_fn)(const char* account);

#ifdef __cplusplus
}
#endif

#endif /* MAILMIGRATE_H */
