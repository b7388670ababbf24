#include "migration/AccountName.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"

namespace {

// True when the `length` bytes of `text` are text of the ANSI code page that
// converts to UTF-16 and back unchanged.
bool RoundTripsThroughAnsiCodePage(const char* text, int length) {
  try {
    const int units = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (units <= 0) return false;
    std::vector<WCHAR> wide(static_cast<size_t>(units));
    if (MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), units) != units) return false;
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes != length) return false;
    std::string back(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, wide.data(), units, &back[0], bytes, nullptr, nullptr) !=
        bytes) {
      return false;
    }
    return std::memcmp(back.data(), text, static_cast<size_t>(length)) == 0;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool IsSingleFolderName(const char* account) {
  if (account == nullptr || account[0] == '\0') return false;
  if (std::strcmp(account, ".") == 0 || std::strcmp(account, "..") == 0) return false;
  size_t length = 0;
  for (const char* p = account; *p != '\0'; ++p, ++length) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  }
  if (length > static_cast<size_t>(MAX_PATH)) return false;  // no path could hold it
  return RoundTripsThroughAnsiCodePage(account, static_cast<int>(length));
}
