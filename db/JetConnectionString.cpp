#include "db/JetConnectionString.h"

#include <utility>

namespace {

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

bool NeedsQuotes(const WideString& value) {
  for (const WCHAR c : value) {
    if (c == u';' || c == u'\'' || c == u'"') return true;
  }
  return !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
}

// The ASCII text `text` in UTF-16.
void AppendAscii(WideString& out, const char* text) {
  for (; *text != '\0'; ++text) out += static_cast<WCHAR>(*text);
}

}  // namespace

WideString QuoteConnectionStringValue(const WideString& value) {
  if (!NeedsQuotes(value)) return value;
  WideString quoted;
  quoted.reserve(value.size() + 2);
  quoted += u'"';
  for (const WCHAR c : value) {
    if (c == u'"') quoted += u'"';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

bool BuildJetConnectionString(const WideString& dataSource, const WideString& password,
                              WideString* out) {
  out->clear();
  const WideString source = QuoteConnectionStringValue(dataSource);
  const WideString secret = QuoteConnectionStringValue(password);
  WideString text;
  text.reserve(80 + source.size() + secret.size());
  AppendAscii(text, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");
  text += source;
  AppendAscii(text, ";Jet OLEDB:Database Password=");
  text += secret;
  // Session pooling off, every other service on: Close then lets go of the
  // file at once, rather than a pooled data source keeping it open.
  AppendAscii(text, ";OLE DB Services=-2;");
  if (text.size() > kMaxConnectionStringLength) return false;
  *out = std::move(text);
  return true;
}
