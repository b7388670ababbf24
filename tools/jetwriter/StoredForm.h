#ifndef MAILMIGRATE_TOOLS_JETWRITER_STOREDFORM_H
#define MAILMIGRATE_TOOLS_JETWRITER_STOREDFORM_H

// What a migration must store for a legacy text, worked out here and not by
// the library's converters. Nothing is replaced but what UTF-8 cannot hold:
//
// - a text column is stored as the UTF-8 of the whole text, each lone
//   surrogate as U+FFFD (EF BF BD), U+0000 as a 0 byte;
// - the message source is stored as its Windows-1252 bytes (the ANSI code
//   page of the default build) when every character has an exact byte there,
//   and otherwise as its UTF-8, as a text column.
//
// Texts come as WTF-8 (JetText.h), as the generator holds them; a byte that
// starts no character stands for itself as U+FFFD, as a reader of bytes sees
// it (the generator writes none).
#include <string>

namespace jetwriter {

// The UTF-8 a text column holding `wtf8` is stored as.
std::string StoredText(const std::string& wtf8);

// The Windows-1252 bytes of `wtf8` into `bytes`, when each of its
// characters has a byte of its own there (no best fit, no default
// character); false, with `bytes` untouched, when one has none: a character
// past U+00FF outside the 27 the code page adds, one of U+0080..U+009F (the
// five bytes the code page leaves unassigned included), a lone surrogate.
bool ToWindows1252Exactly(const std::string& wtf8, std::string* bytes);

// The bytes a message source holding `wtf8` is stored as.
std::string StoredSource(const std::string& wtf8);

}  // namespace jetwriter

#endif  // MAILMIGRATE_TOOLS_JETWRITER_STOREDFORM_H
