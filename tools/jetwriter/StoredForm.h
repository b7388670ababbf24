#ifndef MAILMIGRATE_TOOLS_JETWRITER_WINDOWS1252_H
#define MAILMIGRATE_TOOLS_JETWRITER_WINDOWS1252_H

// UTF-8 to Windows-1252: each character the code page cannot hold (the five
// unassigned bytes' characters and U+0080..U+009F included) becomes one '?'.
#include <string>

namespace jetwriter {

// `utf8` must be well-formed; each ill-formed byte also becomes '?'.
std::string Utf8ToWindows1252(const std::string& utf8);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_WINDOWS1252_H
