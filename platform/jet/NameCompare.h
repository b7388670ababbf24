#ifndef MAILMIGRATE_PLATFORM_JET_NAMECOMPARE_H
#define MAILMIGRATE_PLATFORM_JET_NAMECOMPARE_H

// Object names compare without regard to case: ASCII, Latin-1, Latin
// Extended-A (with Ÿ), Greek and Cyrillic letters fold to lower case. This is
// the one fold of the reader, the provider and the writer.
#include <string>

namespace jet {

// The small letter of a capital among those letters; any other unit is
// itself. Letters without a one-unit partner (İ, ı, ĸ, ŉ, ſ, ß) stay.
char16_t FoldCase(char16_t c);
// True when both names have the same length and fold unit by unit alike.
bool SameName(const std::u16string& a, const std::u16string& b);

}  // namespace jet

#endif  // MAILMIGRATE_PLATFORM_JET_NAMECOMPARE_H
