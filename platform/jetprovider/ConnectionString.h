#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_CONNECTIONSTRING_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_CONNECTIONSTRING_H

// The properties of an OLE DB connection string.
//
// Syntax: `key=value` pairs separated by ';'. Keys are compared without
// regard to case and to the blanks around them; "==" inside a key stands
// for one '='. A value is taken without its surrounding blanks; a value that
// starts with ' or " runs to the matching quote, a doubled quote inside
// standing for one, and may then hold ';' and either quote. Empty pairs are
// ignored; a later pair with the same key replaces an earlier one.
// Malformed: a pair without '=', an empty key, an unterminated quote, or
// anything but blanks between a closing quote and the next ';'.
#include <map>
#include <string>
#include <string_view>

namespace jetprovider {

class ConnectionProperties {
 public:
  // Parses `text` into `out`; false (and `out` empty) when it is malformed.
  static bool Parse(std::u16string_view text, ConnectionProperties* out);

  // The value of `key` (any case, no surrounding blanks), or null.
  const std::u16string* Find(std::u16string_view key) const;

 private:
  std::map<std::u16string, std::u16string> m_values;  // by case-folded key
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_CONNECTIONSTRING_H
