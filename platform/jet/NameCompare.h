#ifndef MAILMIGRATE_PLATFORM_JET_NAMECOMPARE_H
#define MAILMIGRATE_PLATFORM_JET_NAMECOMPARE_H

// Object names compare without regard to case: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters fold to lower case.
#include <string>

namespace jet {

char16_t FoldCase(char16_t c);
bool SameName(const std::u16string& a, const std::u16string& b);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_NAMECOMPARE_H
