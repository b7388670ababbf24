#ifndef MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_LIBRARYLOCATION_H
#define MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_LIBRARYLOCATION_H

#include <string>

// The library installed with the program at `executablePath`: in the program's
// own folder, or in ../lib beside it (the installed and the built layout).
// Empty when neither holds it.
std::string FindInstalledLibrary(const std::string& executablePath);

#endif  // MAILMIGRATE_TOOLS_MAILMIGRATE_RUN_LIBRARYLOCATION_H
