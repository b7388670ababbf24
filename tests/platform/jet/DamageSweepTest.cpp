// One damage at a time to each data page of a written legacy store's
// t_emails. Whatever the damage, a caller that trusts the listing only when
// its size is the stored row count never loses a row: the scan (or the read
// of a listed row) fails, or the listing's size differs from the stored count,
// or every row is listed and reads back exactly as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/jet/ByteOrder.h"
#include "platform/jet/DataPage.h"
#include "platform/jet/TableDefinition.h"
#include "platform/jet/UsageMap.h"
#include "tests/common/TempFolder.h"
#include "tests/platform/jet/JetTestSupport.h"
#include "tools/jetwriter/LegacyStore.h"

namespace jet_test {
namespace {

using jet::Error;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRows = 2000;
constexpr uint32_t kPageSize = 4096;
// Sources are cut so that a few thousand copies of the store read in seconds;
// the damage is to the table's pages, not to its long values.
constexpr size_t kMaxMemoBytes = 300;

// A file image with some pages replaced, without copying the image.
class OverlaySource : public jet::PageSource {
 public:
  OverlaySource(std::shared_ptr<const Bytes> base, std::map<uint32_t, Bytes> pages)
      : m_base(std::move(base)), m_pages(std::move(pages)) {}
  uint64_t Size() const override { return m_base->size(); }
  bool Read(uint64_t offset, void* out, size_t length) override {
    if (offset > m_base->size() || length > m_base->size() - offset) return false;
    auto* bytes = static_cast<uint8_t*>(out);
    std::memcpy(bytes, m_base->data() + offset, length);
    for (const auto& [page, content] : m_pages) {
      const uint64_t start = uint64_t{page} * kPageSize;
      const uint64_t from = std::max(start, offset);
      const uint64_t to = std::min(start + kPageSize, offset + length);
      if (from < to)
        std::memcpy(bytes + (from - offset), content.data() + (from - start), to - from);
    }
    return true;
  }

 private:
  std::shared_ptr<const Bytes> m_base;
  std::map<uint32_t, Bytes> m_pages;
};

std::string CutUtf8(std::string text, size_t most) {
  if (text.size() <= most) return text;
  size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

bool SameValue(const jet::Value& a, const jet::Value& b) {
  return a.kind == b.kind && a.integer == b.integer && a.real == b.real && a.text == b.text &&
         a.bytes == b.bytes;
}

bool WrittenAs(const jetwriter::Value& written, const jet::Value& read) {
  switch (written.kind) {
    case jetwriter::Value::Kind::kNull:
      return read.kind == jet::Value::Kind::kNull;
    case jetwriter::Value::Kind::kInteger:
      return read.kind == jet::Value::Kind::kInt32 && read.integer == written.integer;
    case jetwriter::Value::Kind::kText:
      return read.kind == jet::Value::Kind::kText && read.text == Utf16(written.text);
    default:
      return false;
  }
}

// The store, written once: deleted and moved rows among the live ones.
struct Store {
  std::shared_ptr<const Bytes> image;
  uint32_t stored_rows = 0;
  std::vector<std::vector<jet::Value>> rows;  // as read from the undamaged file, in scan order
  std::vector<uint32_t> data_pages;           // what the table's map lists
  uint32_t map_page = 0;                      // the map: an inline bitmap in a row of this page
  size_t map_bitmap = 0;                      // where that bitmap starts in the page
  uint32_t map_first = 0;                     // the page its bit 0 stands for
};

void WriteStore(Store* store) {
  TempFolder folder;
  const std::string path = folder.File("mail.003");
  jetwriter::WriterOptions options;
  options.password = jetwriter::kLegacyStorePassword;
  std::string error;
  auto writer = jetwriter::JetWriter::Create(path, jetwriter::LegacyStoreTable(), options, &error);
  ASSERT_NE(writer, nullptr) << error;
  const jetwriter::MessageGenerator generator(11, kRows);
  std::vector<std::vector<jetwriter::Value>> written;
  for (uint32_t i = 0; i < kRows; ++i) {
    jetwriter::GeneratedMessage message = generator.Generate(i);
    if (message.f_mimetext) message.f_mimetext = CutUtf8(*message.f_mimetext, kMaxMemoBytes);
    if (message.f_history) message.f_history = CutUtf8(*message.f_history, kMaxMemoBytes);
    const auto placement = i % 97 == 5   ? jetwriter::RowPlacement::kDeleted
                           : i % 89 == 7 ? jetwriter::RowPlacement::kMoved
                                         : jetwriter::RowPlacement::kNormal;
    std::vector<jetwriter::Value> row = jetwriter::LegacyStoreRow(message);
    ASSERT_TRUE(writer->AppendRow(row, &error, placement)) << error;
    if (placement != jetwriter::RowPlacement::kDeleted) written.push_back(std::move(row));
  }
  ASSERT_TRUE(writer->Finish(&error)) << error;
  store->image = std::make_shared<const Bytes>(ReadFileBytes(path));

  jet::OpenOptions open_options;
  open_options.password = Utf16(jetwriter::kLegacyStorePassword);
  std::unique_ptr<jet::Database> database;
  ASSERT_EQ(OpenImage(*store->image, &database, open_options), Error::kOk);
  std::unique_ptr<jet::Table> table;
  ASSERT_EQ(database->OpenTable(u"t_emails", &table), Error::kOk);
  ASSERT_EQ(table->StoredRowCount(&store->stored_rows), Error::kOk);
  ASSERT_EQ(store->stored_rows, written.size());
  ASSERT_EQ(ReadAllRows(*table, &store->rows), Error::kOk);
  ASSERT_EQ(store->rows.size(), written.size());
  for (size_t r = 0; r < written.size(); ++r) {
    for (size_t c = 0; c < written[r].size(); ++c) {
      ASSERT_TRUE(WrittenAs(written[r][c], store->rows[r][c])) << "row " << r << " column " << c;
    }
  }

  // The table's pages and the bits of its map, read with the reader's parts.
  std::vector<jet::RowLocation> locations;
  ASSERT_EQ(table->ListRows(&locations), Error::kOk);
  jet::PageReader pages(jet::MemorySource(*store->image), jet::kJet4Format, 0);
  const uint32_t definition_page =
      jet::Load32(store->image->data() + size_t{locations[0].page} * kPageSize + 4);
  jet::TableDefinition definition;
  ASSERT_EQ(jet::ReadTableDefinition(pages, definition_page, jet::AnsiDecoder(), &definition),
            Error::kOk);
  ASSERT_EQ(jet::ReadUsageMap(pages, definition.used_pages, &store->data_pages), Error::kOk);
  jet::PageRef map_page;
  ASSERT_EQ(pages.Get(definition.used_pages.page, &map_page), Error::kOk);
  jet::RowSpan span;
  ASSERT_EQ(jet::FindRow(map_page, jet::kJet4Format, definition.used_pages.row, &span), Error::kOk);
  ASSERT_EQ(map_page[span.start], 0) << "an inline map";
  store->map_page = definition.used_pages.page;
  store->map_bitmap = span.start + 5;
  store->map_first = jet::Load32(map_page.data() + span.start + 1);
  ASSERT_GT(store->data_pages.size(), 50u);
}

const Store& TheStore() {
  static const Store* store = [] {
    auto* s = new Store();
    WriteStore(s);
    return s;
  }();
  return *store;
}

enum class DamageKind {
  kZeroed,
  kMapBitCleared,
  kOwnerChanged,
  kTypeChanged,
  kRowCountZero,
  kRowCountDecreased,
  kRowCountIncreased,
  kOffsetOutsidePage,
  kOffsetOverlapsNeighbour,
  kDeletedFlagSet,
  kDeletedFlagCleared,
};

struct DamageCase {
  const char* name;
  DamageKind kind;
  // The reader itself must refuse the damage (ListRows or a row read fails)
  // whenever the page holds live rows; otherwise any outcome but a silent
  // loss will do (the count tells).
  bool refused;
};

const DamageCase kDamages[] = {
    {"Zeroed", DamageKind::kZeroed, true},
    {"MapBitCleared", DamageKind::kMapBitCleared, true},
    {"OwnerChanged", DamageKind::kOwnerChanged, true},
    {"TypeChanged", DamageKind::kTypeChanged, true},
    {"RowCountZero", DamageKind::kRowCountZero, true},
    {"RowCountDecreased", DamageKind::kRowCountDecreased, true},
    {"RowCountIncreased", DamageKind::kRowCountIncreased, true},
    {"OffsetOutsidePage", DamageKind::kOffsetOutsidePage, true},
    {"OffsetOverlapsNeighbour", DamageKind::kOffsetOverlapsNeighbour, true},
    {"DeletedFlagSet", DamageKind::kDeletedFlagSet, false},
    {"DeletedFlagCleared", DamageKind::kDeletedFlagCleared, false},
};

uint16_t Word(const Bytes& page, uint16_t row) {
  return jet::Load16(page.data() + jet::kJet4Format.data_row_offsets + size_t{2} * row);
}

void SetWord(Bytes* page, uint16_t row, uint16_t word) {
  jet::Store16(page->data() + jet::kJet4Format.data_row_offsets + size_t{2} * row, word);
}

uint16_t RowsOf(const Bytes& page) {
  return jet::Load16(page.data() + jet::kJet4Format.data_row_count);
}

// The first row at or after the middle whose deleted flag is `deleted`;
// false when there is none.
bool PickRow(const Bytes& page, bool deleted, uint16_t* row) {
  const uint16_t rows = RowsOf(page);
  for (uint16_t k = 0; k < rows; ++k) {
    const uint16_t r = static_cast<uint16_t>((rows / 2 + k) % rows);
    if (((Word(page, r) & jet::kRowDeleted) != 0) == deleted) {
      *row = r;
      return true;
    }
  }
  return false;
}

// The pages `kind` changes on `page`; empty when it does not apply there.
std::map<uint32_t, Bytes> Damaged(const Store& store, uint32_t page, DamageKind kind) {
  const auto at = store.image->begin() + static_cast<std::ptrdiff_t>(page) * kPageSize;
  Bytes bytes(at, at + kPageSize);
  const uint16_t rows = RowsOf(bytes);
  uint16_t row = 0;
  switch (kind) {
    case DamageKind::kZeroed:
      std::fill(bytes.begin(), bytes.end(), 0);
      break;
    case DamageKind::kMapBitCleared: {
      const auto map_at =
          store.image->begin() + static_cast<std::ptrdiff_t>(store.map_page) * kPageSize;
      Bytes map(map_at, map_at + kPageSize);
      const uint32_t bit = page - store.map_first;
      map[store.map_bitmap + bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
      return {{store.map_page, map}};
    }
    case DamageKind::kOwnerChanged:
      jet::Store32(bytes.data() + 4, jet::Load32(bytes.data() + 4) + 1);
      break;
    case DamageKind::kTypeChanged:
      bytes[0] = jet::kTableDefinitionPage;
      break;
    case DamageKind::kRowCountZero:
      jet::Store16(bytes.data() + jet::kJet4Format.data_row_count, 0);
      break;
    case DamageKind::kRowCountDecreased:
      jet::Store16(bytes.data() + jet::kJet4Format.data_row_count, rows - 1u);
      break;
    case DamageKind::kRowCountIncreased:
      jet::Store16(bytes.data() + jet::kJet4Format.data_row_count, rows + 1u);
      break;
    case DamageKind::kOffsetOutsidePage:
      if (!PickRow(bytes, false, &row)) return {};
      SetWord(&bytes, row, static_cast<uint16_t>((Word(bytes, row) & 0xE000) | (kPageSize + 16)));
      break;
    case DamageKind::kOffsetOverlapsNeighbour:
      if (!PickRow(bytes, false, &row)) return {};
      if (row == 0) row = 1;
      if (row >= rows) return {};
      // One byte into the row before it.
      SetWord(&bytes, row,
              static_cast<uint16_t>((Word(bytes, row) & 0xE000) |
                                    ((Word(bytes, row - 1u) & jet::kRowOffsetMask) + 1)));
      break;
    case DamageKind::kDeletedFlagSet:
      if (!PickRow(bytes, false, &row)) return {};
      SetWord(&bytes, row, Word(bytes, row) | jet::kRowDeleted);
      break;
    case DamageKind::kDeletedFlagCleared:
      if (!PickRow(bytes, true, &row)) return {};
      SetWord(&bytes, row, Word(bytes, row) & static_cast<uint16_t>(~jet::kRowDeleted));
      break;
  }
  return {{page, bytes}};
}

enum class Outcome { kRefused, kCountDiffers, kExact, kSilentLoss };

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kRefused:
      return "refused";
    case Outcome::kCountDiffers:
      return "count differs";
    case Outcome::kExact:
      return "read exactly";
    default:
      return "silent loss";
  }
}

Outcome ReadDamaged(const Store& store, std::map<uint32_t, Bytes> pages) {
  jet::OpenOptions options;
  options.password = Utf16(jetwriter::kLegacyStorePassword);
  std::unique_ptr<jet::Database> database;
  if (jet::Database::Open(std::make_unique<OverlaySource>(store.image, std::move(pages)), options,
                          &database) != Error::kOk) {
    return Outcome::kRefused;
  }
  std::unique_ptr<jet::Table> table;
  if (database->OpenTable(u"t_emails", &table) != Error::kOk) return Outcome::kRefused;
  std::vector<std::vector<jet::Value>> rows;
  if (ReadAllRows(*table, &rows) != Error::kOk) return Outcome::kRefused;
  uint32_t stored = 0;
  if (table->StoredRowCount(&stored) != Error::kOk) return Outcome::kRefused;
  if (rows.size() != stored) return Outcome::kCountDiffers;
  if (rows.size() != store.rows.size()) return Outcome::kSilentLoss;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (!SameValue(rows[r][c], store.rows[r][c])) return Outcome::kSilentLoss;
    }
  }
  return Outcome::kExact;
}

class DamageSweepTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamageSweepTest, NoRowIsLostSilently) {
  const Store& store = TheStore();
  ASSERT_FALSE(store.rows.empty());
  const DamageCase& c = GetParam();
  std::map<Outcome, int> outcomes;
  for (uint32_t page : store.data_pages) {
    std::map<uint32_t, Bytes> damaged = Damaged(store, page, c.kind);
    if (damaged.empty()) continue;
    const Outcome outcome = ReadDamaged(store, std::move(damaged));
    ++outcomes[outcome];
    EXPECT_NE(outcome, Outcome::kSilentLoss) << "page " << page;
    const auto at = store.image->begin() + static_cast<std::ptrdiff_t>(page) * kPageSize;
    uint16_t live = 0;
    ASSERT_EQ(jet::CountLiveRows(&*at, kPageSize, jet::kJet4Format, &live), Error::kOk);
    if (c.refused && live > 0) {
      EXPECT_EQ(outcome, Outcome::kRefused) << "page " << page << ": " << OutcomeName(outcome);
    }
  }
  EXPECT_FALSE(outcomes.empty()) << "the damage applies to no page";
  for (const auto& [outcome, count] : outcomes) RecordProperty(OutcomeName(outcome), count);
}

INSTANTIATE_TEST_SUITE_P(EachDataPage, DamageSweepTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace jet_test
