// The provider, the reader and the writer fold names alike: a pair that one
// of them takes for one name is one name to all three.
#include <gtest/gtest.h>

#include <string>

#include "platform/jet/NameCompare.h"
#include "platform/jetprovider/Names.h"
#include "tools/jetwriter/TableDefinition.h"

namespace {

struct FoldCase {
  const char* utf8_upper;  // for the writer's column names
  const char* utf8_lower;
  std::u16string upper;
  std::u16string lower;
  bool same;
};

const FoldCase kCases[] = {
    {"\xC5\x81odz", "\xC5\x82odz", u"\u0141odz", u"\u0142odz", true},  // Ł ł (Latin Extended-A)
    {"\xC5\xB8", "\xC3\xBF", u"\u0178", u"\u00FF", true},              // Ÿ ÿ (outside its block)
    {"\xCE\xAA", "\xCF\x8A", u"\u03AA", u"\u03CA", true},   // Ϊ ϊ (Greek with dialytika)
    {"\xC4\xB0", "i", u"\u0130", u"i", false},              // İ has no one-unit partner
    {"\xC3\x97", "\xC3\xB7", u"\u00D7", u"\u00F7", false},  // × ÷ are no letters
};

TEST(NameFold, ProviderAndReaderAgree) {
  for (const FoldCase& c : kCases) {
    SCOPED_TRACE(c.utf8_upper);
    EXPECT_EQ(jet::SameName(c.upper, c.lower), c.same);
    EXPECT_EQ(jetprovider::EqualNoCase(c.upper, c.lower), c.same);
    EXPECT_EQ(jetprovider::FoldCase(c.upper) == jetprovider::FoldCase(c.lower), c.same);
  }
}

TEST(NameFold, WriterRefusesColumnsTheReaderCannotTellApart) {
  for (const FoldCase& c : kCases) {
    SCOPED_TRACE(c.utf8_upper);
    jetwriter::TableSpec table;
    table.name = "t";
    table.columns = {{c.utf8_upper, jetwriter::ColumnType::kInt32, 255},
                     {c.utf8_lower, jetwriter::ColumnType::kInt32, 255}};
    jetwriter::TableLayout layout;
    std::string error;
    EXPECT_EQ(jetwriter::LayOutTable(table, &layout, &error), !c.same) << error;
  }
}

}  // namespace
