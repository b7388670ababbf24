#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_BSTRTEXT_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_BSTRTEXT_H

// BSTR helpers of the provider.
#include <string>
#include <string_view>

#include "platform/posix/com/ComPosix.h"

namespace jetprovider {

// The whole text of a BSTR (NULs included); empty for null.
inline std::u16string_view BstrView(BSTR text) {
  if (text == nullptr) return {};
  return std::u16string_view(text, SysStringLen(text));
}

// A new BSTR holding `text`; null without memory.
inline BSTR NewBstr(std::u16string_view text) {
  static const OLECHAR kEmpty[] = {0};
  return SysAllocStringLen(text.empty() ? kEmpty : text.data(), static_cast<UINT>(text.size()));
}

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_BSTRTEXT_H
