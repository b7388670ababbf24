/*
 * Turns connection-string text into a map from case-folded key to value. Parse walks one position
 * through the text: ReadKey moves it past the '=' and ReadValue past the ';' that ends the pair,
 * and a failure of either ends the whole parse. Pairs are gathered in a local map and swapped in
 * only at the end, so a malformed string never leaves some of its pairs behind. Find trims and
 * folds its argument just as Parse does the keys.
 */
#include "platform/jetprovider/ConnectionString.h"

#include "platform/jetprovider/Names.h"

namespace jetprovider {

namespace {

bool IsBlank(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Reads a key from `pos` up to its '=' (which is consumed); false when the
// text ends or a ';' comes first.
bool ReadKey(std::u16string_view text, size_t* pos, std::u16string* key) {
  key->clear();
  size_t i = *pos;
  while (i < text.size()) {
    const char16_t unit = text[i];
    if (unit == u';') return false;
    if (unit == u'=') {
      // Doubles are taken from the left: "a==b=c" has the key "a=b" and the value "c", and "a===b"
      // the key "a=" and the value "b".
      if (i + 1 < text.size() && text[i + 1] == u'=') {
        key->push_back(u'=');
        i += 2;
        continue;
      }
      *pos = i + 1;
      return true;
    }
    key->push_back(unit);
    ++i;
  }
  return false;
}

// Reads a value from `pos` up to and including its ';' or the end.
bool ReadValue(std::u16string_view text, size_t* pos, std::u16string* value) {
  value->clear();
  size_t i = *pos;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == u'"' || text[i] == u'\'')) {
    const char16_t quote = text[i++];
    for (;;) {
      if (i >= text.size()) return false;  // unterminated
      if (text[i] == quote) {
        // The look-ahead tells a doubled quote from the closing one: 'it''s' yields it's.
        if (i + 1 < text.size() && text[i + 1] == quote) {
          value->push_back(quote);
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      value->push_back(text[i++]);
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i < text.size() && text[i] != u';') return false;
    *pos = i < text.size() ? i + 1 : i;
    return true;
  }
  // Without an opening quote only ';' ends the value, so quotes and '=' further in are plain text:
  // "x=a=b;" yields "a=b".
  const size_t end = text.find(u';', i);
  const size_t stop = end == std::u16string_view::npos ? text.size() : end;
  *value = std::u16string(Trim(text.substr(i, stop - i)));
  *pos = end == std::u16string_view::npos ? text.size() : end + 1;
  return true;
}

}  // namespace

bool ConnectionProperties::Parse(std::u16string_view text, ConnectionProperties* out) {
  out->m_values.clear();
  std::map<std::u16string, std::u16string> values;
  size_t pos = 0;
  std::u16string key;
  std::u16string value;
  while (pos < text.size()) {
    // Skip blanks and empty pairs.
    if (IsBlank(text[pos]) || text[pos] == u';') {
      ++pos;
      continue;
    }
    if (!ReadKey(text, &pos, &key)) return false;
    const std::u16string_view trimmed = Trim(key);
    if (trimmed.empty()) return false;
    if (!ReadValue(text, &pos, &value)) return false;
    // Assignment through operator[], unlike insert, lets a repeated key overwrite the earlier
    // value.
    values[FoldCase(trimmed)] = value;
  }
  out->m_values.swap(values);
  return true;
}

const std::u16string* ConnectionProperties::Find(std::u16string_view key) const {
  const auto found = m_values.find(FoldCase(Trim(key)));
  return found == m_values.end() ? nullptr : &found->second;
}

}  // namespace jetprovider
