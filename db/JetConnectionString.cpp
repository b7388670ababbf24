#include "db/JetConnectionString.h"

#include <utility>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool NeedsQuotes(const std::string& value) {
  if (value.find_first_of(";'\"") != std::string::npos) return true;
  return !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
}

}  // namespace

std::string QuoteConnectionStringValue(const std::string& value) {
  if (!NeedsQuotes(value)) return value;
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted += '"';
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

bool BuildJetConnectionString(const char* dataSource, const char* password, std::string* out) {
  out->clear();
  const std::string source = QuoteConnectionStringValue(dataSource != nullptr ? dataSource : "");
  const std::string secret = QuoteConnectionStringValue(password != nullptr ? password : "");
  std::string text;
  text.reserve(80 + source.size() + secret.size());
  text += "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";
  text += source;
  text += ";Jet OLEDB:Database Password=";
  text += secret;
  // Session pooling off, every other service on: Close then lets go of the
  // file at once, rather than a pooled data source keeping it open.
  text += ";OLE DB Services=-2;";
  if (text.size() > kMaxConnectionStringLength) return false;
  *out = std::move(text);
  return true;
}
