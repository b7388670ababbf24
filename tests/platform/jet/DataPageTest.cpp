// The checks a data page passes before any of its rows is read: a header or
// row directory that disagrees with itself is damage.
#include "platform/jet/DataPage.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/jet/PageBuilder.h"

namespace jet_test {
namespace {

using jet::Error;
using jet::kJet3Format;
using jet::kJet4Format;

// Low byte first: 0x2000 is stored as 00 20. Nothing checks the index, so `at` + 1 must lie inside
// the page.
void Set16(Bytes* page, size_t at, uint16_t value) {
  (*page)[at] = static_cast<uint8_t>(value);
  (*page)[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Reads what Set16 writes. Paired with it, a case can shift a field from the value DataPage stored
// without knowing that value.
uint16_t Get16(const Bytes& page, size_t at) {
  return static_cast<uint16_t>(page[at] | (page[at + 1] << 8));
}

struct PageCase {
  const char* name;
  // Changes a well-formed page of table 9 whose rows are 10, 20, 0 (deleted)
  // and 5 bytes long.
  std::function<void(const jet::Format&, Bytes*)> change;
  Error error;
  // Set by the two cases that write to bytes 8 to 11 by fixed position; a case that leaves it out
  // runs for both formats.
  bool jet4_only = false;
};

// Position of a row's two-byte directory entry: row 3 is 6 bytes past data_row_offsets. The row's
// start is in the low 13 bits and flags sit above them, hence the 0x1FFF mask in
// EmptyRowNotDeleted.
size_t Word(const jet::Format& format, size_t row) { return format.data_row_offsets + 2 * row; }

std::vector<PageCase> Cases() {
  return {
      {"WellFormed", [](const jet::Format&, Bytes*) {}, Error::kOk},
      {"NoRows", [](const jet::Format& f, Bytes* p) { *p = DataPage(f, 9, {}); }, Error::kOk},
      {"LongValuePageKeepsBytes8To11",
       [](const jet::Format&, Bytes* p) {
         (*p)[4] = 'L', (*p)[5] = 'V', (*p)[6] = 'A', (*p)[7] = 'L';
         (*p)[9] = 7;
       },
       Error::kOk, true},
      {"NotADataPage", [](const jet::Format&, Bytes* p) { (*p)[0] = 0x02; }, Error::kDamaged},
      {"SecondByteNotOne", [](const jet::Format&, Bytes* p) { (*p)[1] = 0; }, Error::kDamaged},
      {"Zeroed", [](const jet::Format&, Bytes* p) { std::fill(p->begin(), p->end(), 0); },
       Error::kDamaged},
      {"FreeSpaceOffByOne", [](const jet::Format&, Bytes* p) { Set16(p, 2, Get16(*p, 2) + 1); },
       Error::kDamaged},
      {"RowCountZero", [](const jet::Format& f, Bytes* p) { Set16(p, f.data_row_count, 0); },
       Error::kDamaged},
      {"RowCountDecreased", [](const jet::Format& f, Bytes* p) { Set16(p, f.data_row_count, 3); },
       Error::kDamaged},
      {"RowCountIncreased", [](const jet::Format& f, Bytes* p) { Set16(p, f.data_row_count, 5); },
       Error::kDamaged},
      {"MoreThan255Rows", [](const jet::Format& f, Bytes* p) { Set16(p, f.data_row_count, 256); },
       Error::kDamaged},
      {"DirectoryPastPageEnd",
       [](const jet::Format& f, Bytes* p) { Set16(p, f.data_row_count, 0xFFFF); }, Error::kDamaged},
      {"RowStartsPastPageEnd",
       [](const jet::Format& f, Bytes* p) {
         // 4097 or 2049. Both fit in the low 13 bits, so no flag bit changes along with the start.
         Set16(p, Word(f, 0), static_cast<uint16_t>(f.page_size + 1));
       },
       Error::kDamaged},
      {"RowOverlapsTheRowBefore",
       [](const jet::Format& f, Bytes* p) { Set16(p, Word(f, 1), Get16(*p, Word(f, 1)) + 21); },
       Error::kDamaged},
      {"RowStartsInTheDirectory",
       [](const jet::Format& f, Bytes* p) {
         // Puts the last row's start on row 2's directory entry, so the row would cover the
         // entries of rows 2 and 3.
         Set16(p, Word(f, 3), static_cast<uint16_t>(Word(f, 2)));
         // A row reaching that far leaves no free space. With the old count in place, the page
         // could fail for the reason FreeSpaceOffByOne does, and the row's start would go
         // untested.
         Set16(p, 2, 0);
       },
       Error::kDamaged},
      {"UnusedOffsetBit",
       [](const jet::Format& f, Bytes* p) { Set16(p, Word(f, 1), Get16(*p, Word(f, 1)) | 0x2000); },
       Error::kDamaged},
      {"EmptyRowNotDeleted",
       [](const jet::Format& f, Bytes* p) { Set16(p, Word(f, 2), Get16(*p, Word(f, 2)) & 0x1FFF); },
       Error::kDamaged},
      {"TablePageBytes8To11", [](const jet::Format&, Bytes* p) { (*p)[10] = 1; }, Error::kDamaged,
       true},
  };
}

class DataPageTest : public testing::TestWithParam<PageCase> {};

TEST_P(DataPageTest, ChecksTheHeader) {
  const PageCase& c = GetParam();
  for (const jet::Format* format : {&kJet4Format, &kJet3Format}) {
    // Bytes 8-11 hold the row count in Jet 3.
    if (c.jet4_only && format->version != 4) continue;
    // Built anew for each format, so one format's change never reaches the other. Row 2 needs its
    // flags because an empty row without them is damage.
    Bytes page =
        DataPage(*format, 9,
                 {TestRow{Bytes(10, 'a')}, TestRow{Bytes(20, 'b')},
                  TestRow{Bytes(), jet::kRowDeleted | jet::kRowLookup}, TestRow{Bytes(5, 'c')}});
    c.change(*format, &page);
    EXPECT_EQ(jet::CheckDataPage(page.data(), page.size(), *format), c.error)
        << "Jet " << format->version;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, DataPageTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<PageCase>& info) {
                           // GoogleTest accepts only unique names of letters, digits and
                           // underscores here, which binds the name of any new case.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace jet_test
