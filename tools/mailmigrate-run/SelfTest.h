#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_SELFTEST_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_SELFTEST_H

// mailmigrate-run --self-test: shows on this machine that the library the
// program would use migrates a legacy store of every shape it must handle.
//
// In a fresh temporary folder laid out as a root (a copy of the library, the
// template beside it copied to mail/mail.004), it writes a legacy store
// mail/selftest/mail.003 with the library's built-in password
// (SelfTestStore.h), migrates it with the library copy's convert, compares
// mail.004 column by column with what it wrote and reads the outcome record;
// then calls convert again (nothing to write, mail.003 gone), puts back the
// copy of mail.003 it kept and calls once more (nothing written, every
// message still there once). Before migrating it looks for ADO and the Jet
// provider the library reads through (on Windows the system's; elsewhere
// the stand-ins), and does not migrate without them, or without a template.
//
// It prints one line per check to stdout ("ok      WHAT" or "FAILED  WHAT",
// details indented below), flushed as it goes, and a verdict last. The
// temporary folder is removed at the end, whatever the outcome, unless
// `keep` asks to keep it (its path is printed first).
//
// Returns kExitFinished when every check passed, kExitNeedsPerson when one
// failed, kExitCannotRun when the test cannot run at all (no library found or
// loadable, no temporary folder, the output cannot be written).
int RunSelfTest(bool keep);

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_SELFTEST_H
