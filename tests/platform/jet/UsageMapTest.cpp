// Used-pages maps: the inline bitmap and the list of bitmap pages.
#include "platform/jet/UsageMap.h"

#include <gtest/gtest.h>

#include "tests/platform/jet/PageBuilder.h"

namespace jet_test {
namespace {

using jet::Error;
using jet::kJet4Format;

// Builds used-pages maps as raw row bytes, stores each as row 0 of page 1 in a six-page file, and
// checks which pages ReadUsageMap lists. An inline map is a 0 byte, a first page number and a
// bitmap; a reference map is a 1 byte and a list of bitmap page numbers. Damaged maps are compared
// by error only.
Bytes InlineMap(uint32_t first, const Bytes& bitmap) {
  Bytes row = {0};
  Put32(&row, first);
  row.insert(row.end(), bitmap.begin(), bitmap.end());
  return row;
}

Bytes ReferenceMap(const std::vector<uint32_t>& bitmap_pages) {
  Bytes row = {1};
  for (uint32_t page : bitmap_pages) Put32(&row, page);
  return row;
}

struct MapCase {
  const char* name;
  Bytes map;  // row 0 of page 1
  Error error;
  std::vector<uint32_t> pages;
};

// Pages 0-5 exist; page 2 is a bitmap page with bits 3 and 5 set, page 3
// a data page.
std::vector<MapCase> Cases() {
  // For Inline, 0x05 has bits 0 and 2 set, so first page 2 gives pages 2 and 4. For
  // InlinePastFileEnd, 0x04 has bit 2 set and 4 + 2 = 6, one past the last page. A 0 in a
  // reference map is a slot without a bitmap page.
  return {
      {"Inline", InlineMap(2, {0x05}), Error::kOk, {2, 4}},
      {"InlineBeyondFirstByte", InlineMap(0, {0x00, 0x00}), Error::kOk, {}},
      {"InlinePastFileEnd", InlineMap(4, {0x04}), Error::kDamaged, {}},
      {"Reference", ReferenceMap({2, 0}), Error::kOk, {3, 5}},
      // Slot 1 covers pages from (4096 - 4) * 8 on: none of them exist.
      {"ReferenceSlotPastFileEnd", ReferenceMap({0, 2}), Error::kDamaged, {}},
      {"ReferenceToDataPage", ReferenceMap({3}), Error::kDamaged, {}},
      {"ReferenceBeyondFile", ReferenceMap({77}), Error::kDamaged, {}},
      {"UnknownType", Bytes{2, 0, 0, 0, 0}, Error::kDamaged, {}},
      {"InlineTooShort", Bytes{0, 1}, Error::kDamaged, {}},
  };
}

class UsageMapTest : public testing::TestWithParam<MapCase> {};

TEST_P(UsageMapTest, ListsPages) {
  const MapCase& c = GetParam();
  // The position in this list is the page number, so the order must stay in step with the page
  // numbers used in Cases.
  auto pages = ReaderOver(kJet4Format, {Bytes(), DataPage(kJet4Format, 0, {TestRow{c.map}}),
                                        BitmapPage(kJet4Format, {3, 5}),
                                        DataPage(kJet4Format, 9, {}), Bytes(), Bytes()});
  std::vector<uint32_t> listed;
  EXPECT_EQ(jet::ReadUsageMap(*pages, jet::RowPointer{1, 0}, &listed), c.error);
  if (c.error == Error::kOk) {
    EXPECT_EQ(listed, c.pages);
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, UsageMapTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MapCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace jet_test
