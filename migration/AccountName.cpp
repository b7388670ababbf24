#include "migration/AccountName.h"

#include <cstring>

bool IsSingleFolderName(const char* account) {
  if (account == nullptr || account[0] == '\0') return false;
  if (std::strcmp(account, ".") == 0 || std::strcmp(account, "..") == 0) return false;
  for (const char* p = account; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}
