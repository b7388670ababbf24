#ifndef MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_JSONVALUE_H
#define MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_JSONVALUE_H

// A small JSON reader for the tests: one value per text, objects keeping
// their keys in order, strings decoded to UTF-8 (a lone surrogate escape
// becomes U+FFFD), numbers kept as their text and as a double.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace provider_test {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;              // kString: the UTF-8 text; kNumber: the number as written
  std::vector<JsonValue> items;  // kArray
  std::vector<std::pair<std::string, JsonValue>> members;  // kObject, in order

  // The member named `key`, or null.
  const JsonValue* Find(const std::string& key) const;
};

// Parses exactly one JSON value (blanks around it allowed); false with a
// message in `error` otherwise.
bool ParseJson(const std::string& text, JsonValue* out, std::string* error);

}  // namespace provider_test

#endif  // MAILMIGRATE_TESTS_PLATFORM_JETPROVIDER_JSONVALUE_H
