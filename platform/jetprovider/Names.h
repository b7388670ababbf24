#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_NAMES_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_NAMES_H

// Comparison of names (tables, columns, keywords, connection-string keys)
// without regard to case, as the database engine compares them.
#include <string>
#include <string_view>

namespace jetprovider {

// The case-folded form of a name, unit by unit with the Jet reader's fold
// (jet::FoldCase), so that the provider and the reader agree on every name.
std::u16string FoldCase(std::u16string_view name);

// True when both names are equal without regard to case.
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_NAMES_H
