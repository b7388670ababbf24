// The second route to a table's rows: the pass over every page of the file,
// which finds the table's pages in use by their owner field. In files Access
// wrote, the global allocation map marks stale copies of a table's pages
// free; a page in use that the table's map leaves out, or a listed page
// marked free, fails the scan.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/jet/ByteOrder.h"
#include "platform/jet/DataPage.h"
#include "platform/jet/FileHeader.h"
#include "platform/jet/Rc4.h"
#include "platform/jet/TableDefinition.h"
#include "platform/jet/UsageMap.h"
#include "tests/platform/jet/JetTestSupport.h"

namespace jet_test {
namespace {

using jet::Error;
using Bytes = std::vector<uint8_t>;

// A sample file's image, read and changed page by page as the reader sees
// the pages (decoded).
class Image {
 public:
  explicit Image(const std::string& file) : m_bytes(ReadFileBytes(SamplePath(file))) {
    auto source = jet::MemorySource(m_bytes);
    if (jet::ReadFileHeader(*source, &m_header) != Error::kOk) m_bytes.clear();
  }
  bool ok() const { return !m_bytes.empty(); }
  const jet::Format& format() const { return *m_header.format; }
  uint32_t page_size() const { return m_header.format->page_size; }
  uint32_t page_count() const { return static_cast<uint32_t>(m_bytes.size() / page_size()); }
  const Bytes& bytes() const { return m_bytes; }
  uint32_t encoding_key() const { return m_header.encoding_key; }

  Bytes Page(uint32_t page) const {
    const auto at = m_bytes.begin() + static_cast<std::ptrdiff_t>(page) * page_size();
    Bytes bytes(at, at + page_size());
    Code(page, &bytes);
    return bytes;
  }
  // Adds never-written (zero) pages up to `pages` in all.
  void Grow(uint32_t pages) { m_bytes.resize(size_t{pages} * page_size(), 0); }
  void SetPage(uint32_t page, Bytes bytes) {
    Code(page, &bytes);
    std::copy(bytes.begin(), bytes.end(),
              m_bytes.begin() + static_cast<std::ptrdiff_t>(page) * page_size());
  }
  // Flips the bit of `page` in the inline map held by row `map` (type 0).
  bool FlipMapBit(jet::RowPointer map, uint32_t page) {
    Bytes bytes = Page(map.page);
    const uint8_t* directory = bytes.data() + format().data_row_offsets;
    const size_t start = jet::Load16(directory + size_t{2} * map.row) & jet::kRowOffsetMask;
    if (bytes[start] != 0) return false;
    const uint32_t bit = page - jet::Load32(bytes.data() + start + 1);
    bytes[start + 5 + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    SetPage(map.page, std::move(bytes));
    return true;
  }

 private:
  void Code(uint32_t page, Bytes* bytes) const {
    if (m_header.encoding_key != 0 && page != 0) {
      jet::Rc4CodePage(m_header.encoding_key, page, bytes->data(), bytes->size());
    }
  }

  Bytes m_bytes;
  jet::FileHeader m_header;
};

enum class Change {
  kNone,
  kMapBitCleared,         // a listed page with live rows left out of the table's map
  kListedPageMarkedFree,  // the global map marks such a page free
  kStalePageMarkedInUse,  // the global map no longer marks a stale copy free
};

struct WalkCase {
  const char* name;
  const char* file;
  const char* table;
  Change change;
  Error error;
};

const WalkCase kCases[] = {
    // 257 stale pages of "Umsätze" carry its owner id and live rows.
    {"StalePagesAreFree", "mdbtestdata/data/nwind.mdb", "Umsätze", Change::kNone, Error::kOk},
    {"LostMapBit", "mdbtestdata/data/nwind.mdb", "Umsätze", Change::kMapBitCleared,
     Error::kDamaged},
    {"ListedPageFree", "mdbtestdata/data/nwind.mdb", "Orders", Change::kListedPageMarkedFree,
     Error::kDamaged},
    {"StalePageInUse", "mdbtestdata/data/nwind.mdb", "Umsätze", Change::kStalePageMarkedInUse,
     Error::kDamaged},
    {"EncodedLostMapBit", "jackcessencrypt/src/test/data/db-enc.mdb", "Table1",
     Change::kMapBitCleared, Error::kDamaged},
    {"EncodedListedPageFree", "jackcessencrypt/src/test/data/db97-enc.mdb", "Table1",
     Change::kListedPageMarkedFree, Error::kDamaged},
};

constexpr jet::RowPointer kGlobalMap = {1, 0};

class OwnerWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(OwnerWalkTest, FindsWhatTheMapLeavesOut) {
  SKIP_WITHOUT_SAMPLES();
  const WalkCase& c = GetParam();
  Image image(c.file);
  ASSERT_TRUE(image.ok());

  // The table's definition page and its map, as the undamaged file has them.
  std::unique_ptr<jet::Database> database;
  ASSERT_EQ(OpenImage(image.bytes(), &database), Error::kOk);
  std::unique_ptr<jet::Table> table;
  ASSERT_EQ(database->OpenTable(Utf16(c.table), &table), Error::kOk);
  std::vector<jet::RowLocation> rows;
  ASSERT_EQ(table->ListRows(&rows), Error::kOk);
  ASSERT_FALSE(rows.empty());
  const uint32_t definition_page = jet::Load32(image.Page(rows[0].page).data() + 4);
  jet::PageReader pages(jet::MemorySource(image.bytes()), image.format(), image.encoding_key());
  jet::TableDefinition definition;
  ASSERT_EQ(jet::ReadTableDefinition(pages, definition_page, jet::AnsiDecoder(), &definition),
            Error::kOk);
  const uint32_t listed_page = rows[0].page;

  switch (c.change) {
    case Change::kNone:
      break;
    case Change::kMapBitCleared:
      ASSERT_TRUE(image.FlipMapBit(definition.used_pages, listed_page));
      break;
    case Change::kListedPageMarkedFree:
      ASSERT_TRUE(image.FlipMapBit(kGlobalMap, listed_page));
      break;
    case Change::kStalePageMarkedInUse: {
      uint32_t stale = 0;
      for (uint32_t p = 1; p < image.page_count() && stale == 0; ++p) {
        const Bytes page = image.Page(p);
        uint16_t live = 0;
        if (page[0] == jet::kDataPage && jet::Load32(page.data() + 4) == definition_page &&
            jet::CountLiveRows(page.data(), page.size(), image.format(), &live) == Error::kOk &&
            live > 0 && std::none_of(rows.begin(), rows.end(), [&](const jet::RowLocation& row) {
              return row.page == p;
            })) {
          stale = p;
        }
      }
      ASSERT_NE(stale, 0u);
      ASSERT_TRUE(image.FlipMapBit(kGlobalMap, stale));
      break;
    }
  }
  ASSERT_EQ(OpenImage(image.bytes(), &database), Error::kOk);
  ASSERT_EQ(database->OpenTable(Utf16(c.table), &table), Error::kOk);
  EXPECT_EQ(table->ListRows(&rows), c.error);
}

INSTANTIATE_TEST_SUITE_P(Samples, OwnerWalkTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WalkCase>& info) {
                           return std::string(info.param.name);
                         });

// A file of 64 MiB or more is walked in parts at once. A copy of one of a
// table's pages, in use but left out of its map, is found wherever in the
// file it lies: about the quarters (where parts may meet) and at the end.
TEST(OwnerWalkInParts, FindsAPageTheMapLeavesOutAnywhere) {
  SKIP_WITHOUT_SAMPLES();
  Image image("mdbtestdata/data/nwind.mdb");
  ASSERT_TRUE(image.ok());
  const uint32_t pages = (uint32_t{64} << 20) / image.page_size() + 7;
  image.Grow(pages);
  std::unique_ptr<jet::Database> database;
  std::unique_ptr<jet::Table> table;
  std::vector<jet::RowLocation> rows;
  ASSERT_EQ(OpenImage(image.bytes(), &database), Error::kOk);
  ASSERT_EQ(database->OpenTable(Utf16("Orders"), &table), Error::kOk);
  ASSERT_EQ(table->ListRows(&rows), Error::kOk);
  ASSERT_FALSE(rows.empty());
  const Bytes listed = image.Page(rows[0].page);

  // The pages just past those written are in the global map's range, which
  // marks them free; the rest of the file lies past it.
  std::vector<uint32_t> places = {pages - 1};
  for (uint32_t quarter = 1; quarter < 4; ++quarter) {
    for (uint32_t near = 0; near < 5; ++near) places.push_back(pages / 4 * quarter + near - 2);
  }
  for (const uint32_t place : places) {
    SCOPED_TRACE("page " + std::to_string(place));
    Image changed = image;
    changed.SetPage(place, listed);
    ASSERT_EQ(OpenImage(changed.bytes(), &database), Error::kOk);
    ASSERT_EQ(database->OpenTable(Utf16("Orders"), &table), Error::kOk);
    EXPECT_EQ(table->ListRows(&rows), Error::kDamaged);
  }
}

}  // namespace
}  // namespace jet_test
