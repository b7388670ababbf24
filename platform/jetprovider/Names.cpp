/*
 * Folds and compares names one UTF-16 unit at a time. Folding therefore keeps a name's length,
 * which lets EqualNoCase reject names of different lengths before folding anything.
 */
#include "platform/jetprovider/Names.h"

#include "platform/jet/NameCompare.h"

namespace jetprovider {

std::u16string FoldCase(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& unit : folded) unit = jet::FoldCase(unit);
  return folded;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (jet::FoldCase(a[i]) != jet::FoldCase(b[i])) return false;
  }
  return true;
}

}  // namespace jetprovider
