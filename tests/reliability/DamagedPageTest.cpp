// Damaged data pages of the legacy table: each data page of a generated store in turn, each
// damage alone (the page zeroed, its bit in the table's page map cleared, its owner or type
// changed, its row count or a row offset wrong, a deleted flag set or cleared), migrated in this
// process. A run may keep the legacy store (and must, whenever a message could not be read); it
// must never lose one: when the legacy store is gone the new store holds every message once,
// and whatever it holds is an exact legacy message. The legacy store a run keeps is the damaged
// file as it was, and once it is put right a rerun completes the migration. The same holds when
// the provider hands over no rows of a table that holds some, as a misbehaving ADO does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/jetprovider/Counters.h"
#include "platform/jetprovider/ProviderFaults.h"
#include "tests/common/GeneratedStore.h"
#include "tests/common/TempFolder.h"
#include "tests/endtoend/StoreFixture.h"
#include "tests/reliability/InProcessMigration.h"
#include "tests/reliability/StoredMessages.h"

namespace fs = std::filesystem;

namespace reliability {
namespace {

constexpr uint64_t kSeed = 3301;
constexpr uint32_t kMessages = MM_DAMAGE_MESSAGES;

// Jet 4 page and table-definition fields.
constexpr size_t kPageSize = 4096;
constexpr uint8_t kDataPage = 0x01;
constexpr uint8_t kDefinitionPage = 0x02;
constexpr size_t kOwner = 4;        // 4 bytes: the table's definition page
constexpr size_t kRowCount = 12;    // 2 bytes
constexpr size_t kRowOffsets = 14;  // 2 bytes a row
constexpr size_t kUsedPages = 55;   // definition: row pointer to the table's page map
constexpr size_t kCatalogPage = 2;  // the system catalog's definition
constexpr uint16_t kDeleted = 0x8000;
constexpr uint16_t kLookup = 0x4000;
constexpr uint16_t kOffsetMask = 0x1FFF;

enum class Damage {
  kZeroed,
  kMapBitCleared,
  kOwnerChanged,
  kTypeChanged,
  kNoRows,
  kRowLess,
  kRowMore,
  kRowOutsidePage,
  kRowsOverlap,
  kDeletedFlagSet,
  kDeletedFlagCleared,
};

const char* DamageName(Damage damage) {
  switch (damage) {
    case Damage::kZeroed:
      return "Zeroed";
    case Damage::kMapBitCleared:
      return "MapBitCleared";
    case Damage::kOwnerChanged:
      return "OwnerChanged";
    case Damage::kTypeChanged:
      return "TypeChanged";
    case Damage::kNoRows:
      return "NoRows";
    case Damage::kRowLess:
      return "RowLess";
    case Damage::kRowMore:
      return "RowMore";
    case Damage::kRowOutsidePage:
      return "RowOutsidePage";
    case Damage::kRowsOverlap:
      return "RowsOverlap";
    case Damage::kDeletedFlagSet:
      return "DeletedFlagSet";
    case Damage::kDeletedFlagCleared:
      return "DeletedFlagCleared";
  }
  return "?";
}

uint16_t Load16(const std::vector<uint8_t>& image, size_t at) {
  return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}
uint32_t Load32(const std::vector<uint8_t>& image, size_t at) {
  return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | uint32_t{image[at + 3]} << 24;
}
void Store16(std::vector<uint8_t>& image, size_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Store32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
  for (int n = 0; n < 4; ++n) image[at + n] = static_cast<uint8_t>(value >> (8 * n));
}

// The whole file, in one read (the sweep reads a store of tens of megabytes at every page).
std::vector<uint8_t> ReadImage(const fs::path& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::vector<uint8_t> image(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (in.gcount() != static_cast<std::streamsize>(image.size())) {
    ADD_FAILURE() << "short read of " << path;
  }
  return image;
}
void WriteImage(const fs::path& path, const std::vector<uint8_t>& image) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
}

// Writes `image` as the legacy store of account "acct"; its path.
fs::path PlaceLegacyStore(const Installation& installation, const std::vector<uint8_t>& image) {
  fs::path legacy = installation.LegacyStore("acct");
  fs::create_directories(legacy.parent_path());
  WriteImage(legacy, image);
  return legacy;
}

// Where the message table lies in a store the Jet writer made: its definition page, its data
// pages, and the bit of each in its page map.
struct TableLayout {
  uint32_t definition = 0;
  std::vector<uint32_t> dataPages;
  std::vector<size_t> mapBytes;  // per data page: the byte of the image holding its map bit
  std::vector<uint8_t> mapMasks;
};

size_t PageStart(uint32_t page) { return size_t{page} * kPageSize; }

// The bytes [start, end) of row `row` of the data page at `page`.
void RowSpan(const std::vector<uint8_t>& image, uint32_t page, uint16_t row, size_t* start,
             size_t* end) {
  const size_t base = PageStart(page);
  *start = base + (Load16(image, base + kRowOffsets + size_t{2} * row) & kOffsetMask);
  *end = row == 0
             ? base + kPageSize
             : base + (Load16(image, base + kRowOffsets + size_t{2} * (row - 1u)) & kOffsetMask);
}

// Finds the byte and mask of `page`'s bit in the page map row [start, end): an inline map
// (type 0: first page, then the bitmap) or a reference map (type 1: one bitmap page a slot).
bool FindMapBit(const std::vector<uint8_t>& image, size_t start, size_t end, uint32_t page,
                size_t* byte, uint8_t* mask) {
  if (image[start] == 0) {
    const uint32_t first = Load32(image, start + 1);
    if (page < first) return false;
    const size_t bit = page - first;
    if (start + 5 + bit / 8 >= end) return false;
    *byte = start + 5 + bit / 8;
    *mask = static_cast<uint8_t>(1u << (bit % 8));
    return true;
  }
  if (image[start] == 1) {
    const size_t perMapPage = (kPageSize - 4) * 8;
    const size_t slot = page / perMapPage;
    if (start + 1 + 4 * slot + 4 > end) return false;
    const uint32_t mapPage = Load32(image, start + 1 + 4 * slot);
    if (mapPage == 0) return false;
    const size_t bit = page % perMapPage;
    *byte = PageStart(mapPage) + 4 + bit / 8;
    *mask = static_cast<uint8_t>(1u << (bit % 8));
    return true;
  }
  return false;
}

TableLayout FindMessageTable(const std::vector<uint8_t>& image) {
  TableLayout layout;
  const uint32_t pages = static_cast<uint32_t>(image.size() / kPageSize);
  for (uint32_t page = 1; page < pages; ++page) {
    if (image[PageStart(page)] == kDefinitionPage && page != kCatalogPage) {
      EXPECT_EQ(layout.definition, 0u) << "more than one user table";
      layout.definition = page;
    }
  }
  const size_t pointer = PageStart(layout.definition) + kUsedPages;
  const uint16_t mapRow = image[pointer];
  const uint32_t mapPage = Load32(image, pointer) >> 8;
  size_t mapStart = 0;
  size_t mapEnd = 0;
  RowSpan(image, mapPage, mapRow, &mapStart, &mapEnd);
  for (uint32_t page = 1; page < pages; ++page) {
    const size_t base = PageStart(page);
    if (image[base] != kDataPage || Load32(image, base + kOwner) != layout.definition) continue;
    size_t byte = 0;
    uint8_t mask = 0;
    if (!FindMapBit(image, mapStart, mapEnd, page, &byte, &mask) || (image[byte] & mask) == 0) {
      ADD_FAILURE() << "data page " << page << " is not in the table's page map";
      continue;
    }
    layout.dataPages.push_back(page);
    layout.mapBytes.push_back(byte);
    layout.mapMasks.push_back(mask);
  }
  return layout;
}

// Applies `damage` to data page number `index` of `layout`; false when the page has nothing the
// damage could change (no deleted row to bring back, too few rows to overlap).
bool ApplyDamage(std::vector<uint8_t>& image, const TableLayout& layout, size_t index,
                 Damage damage) {
  const uint32_t page = layout.dataPages[index];
  const size_t base = PageStart(page);
  const uint16_t rows = Load16(image, base + kRowCount);
  const size_t directory = base + kRowOffsets;
  switch (damage) {
    case Damage::kZeroed:
      std::memset(&image[base], 0, kPageSize);
      return true;
    case Damage::kMapBitCleared:
      image[layout.mapBytes[index]] &= static_cast<uint8_t>(~layout.mapMasks[index]);
      return true;
    case Damage::kOwnerChanged:
      Store32(image, base + kOwner, kCatalogPage);
      return true;
    case Damage::kTypeChanged:
      image[base] = 0x04;  // an index leaf
      return true;
    case Damage::kNoRows:
      Store16(image, base + kRowCount, 0);
      return true;
    case Damage::kRowLess:
      if (rows == 0) return false;
      Store16(image, base + kRowCount, static_cast<uint16_t>(rows - 1));
      return true;
    case Damage::kRowMore:
      Store16(image, base + kRowCount, static_cast<uint16_t>(rows + 1));
      return true;
    case Damage::kRowOutsidePage: {
      if (rows == 0) return false;
      const uint16_t word = Load16(image, directory);
      Store16(image, directory, static_cast<uint16_t>((word & ~kOffsetMask) | 0x1FF0));
      return true;
    }
    case Damage::kRowsOverlap: {
      if (rows < 2) return false;
      const uint16_t first = Load16(image, directory);
      const uint16_t second = Load16(image, directory + 2);
      const uint16_t inside = static_cast<uint16_t>((first & kOffsetMask) + 4);
      Store16(image, directory + 2, static_cast<uint16_t>((second & ~kOffsetMask) | inside));
      return true;
    }
    case Damage::kDeletedFlagSet:
      for (uint16_t row = 0; row < rows; ++row) {
        const uint16_t word = Load16(image, directory + size_t{2} * row);
        if ((word & (kDeleted | kLookup)) != 0) continue;
        Store16(image, directory + size_t{2} * row, static_cast<uint16_t>(word | kDeleted));
        return true;
      }
      return false;
    case Damage::kDeletedFlagCleared:
      for (uint16_t row = 0; row < rows; ++row) {
        const uint16_t word = Load16(image, directory + size_t{2} * row);
        if ((word & kDeleted) == 0) continue;
        Store16(image, directory + size_t{2} * row, static_cast<uint16_t>(word & ~kDeleted));
        return true;
      }
      return false;
  }
  return false;
}

// The generated legacy store and its messages, written once per process.
struct OriginalStore {
  OriginalStore()
      : path(folder.Path() / "original.003"), expected(ExpectMessages(kSeed, kMessages)) {
    WriteGeneratedStore(path, kMessages, kSeed);
  }
  TempFolder folder;
  fs::path path;
  ExpectedMessages expected;
};

const OriginalStore& Original() {
  static const OriginalStore store;
  return store;
}

class DamagedPages : public testing::TestWithParam<Damage> {};

TEST_P(DamagedPages, EveryPageDamagedInTurnLosesNoMessage) {
  const Damage damage = GetParam();
  const std::vector<uint8_t> original = ReadImage(Original().path);
  const ExpectedMessages& expected = Original().expected;
  const TableLayout layout = FindMessageTable(original);
  ASSERT_FALSE(HasFailure());
  ASSERT_GT(layout.dataPages.size(), 20u) << "too few data pages to make the point";
  // The rerun after a repair is shown on a few pages; every page shows the damaged run.
  const size_t rerunEvery = layout.dataPages.size() / 3;
  size_t damaged = 0;
  size_t kept = 0;
  const auto began = std::chrono::steady_clock::now();
  for (size_t index = 0; index < layout.dataPages.size() && !HasFailure(); ++index) {
    std::vector<uint8_t> image = original;
    if (!ApplyDamage(image, layout, index, damage)) continue;
    ++damaged;
    SCOPED_TRACE(std::string(DamageName(damage)) + " data page " +
                 std::to_string(layout.dataPages[index]));
    Installation installation;
    const fs::path legacy = PlaceLegacyStore(installation, image);

    const int32_t written = MigrateInProcess(installation.Root(), "acct");
    const NewStoreState after = InspectNewStore(installation.NewStore("acct"));
    EXPECT_EQ(after.integrity, "ok");
    EXPECT_EQ(static_cast<size_t>(written), after.messages.size()) << "dishonest count";
    EXPECT_EQ(Discrepancies(after, expected, false), "") << "a stored message is altered";
    if (!fs::exists(legacy)) {
      EXPECT_EQ(Discrepancies(after, expected, true), "")
          << "the legacy store went with messages missing";
      continue;
    }
    ++kept;
    EXPECT_TRUE(ReadImage(legacy) == image) << "the kept legacy store was changed";
    if (index % rerunEvery != 0) continue;
    // Put right, the legacy store migrates in full, each message once.
    WriteImage(legacy, original);
    MigrateInProcess(installation.Root(), "acct");
    EXPECT_EQ(Discrepancies(InspectNewStore(installation.NewStore("acct")), expected, true), "");
    EXPECT_FALSE(fs::exists(legacy));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("%s: %zu of %zu data pages damaged, legacy store kept %zu times (%.1f s)\n",
              DamageName(damage), damaged, layout.dataPages.size(), kept, seconds);
  // A generated store has no deleted rows to bring back; every other damage applies.
  if (damage != Damage::kDeletedFlagCleared) {
    EXPECT_GT(damaged, 0u);
  }
}

// The end of the file lost, as a crash with delayed allocation or a cut copy leaves it: its last
// pages zero-filled, or the file shorter by them.
TEST(DamagedFileEnd, KeepsTheLegacyStore) {
  const std::vector<uint8_t> original = ReadImage(Original().path);
  const ExpectedMessages& expected = Original().expected;
  for (const bool truncated : {false, true}) {
    SCOPED_TRACE(truncated ? "the last three pages cut off" : "the last three pages zeroed");
    std::vector<uint8_t> image = original;
    if (truncated) {
      image.resize(image.size() - 3 * kPageSize);
    } else {
      std::memset(&image[image.size() - 3 * kPageSize], 0, 3 * kPageSize);
    }
    Installation installation;
    const fs::path legacy = PlaceLegacyStore(installation, image);
    const int32_t written = MigrateInProcess(installation.Root(), "acct");
    const NewStoreState after = InspectNewStore(installation.NewStore("acct"));
    EXPECT_EQ(static_cast<size_t>(written), after.messages.size());
    EXPECT_EQ(Discrepancies(after, expected, false), "");
    ASSERT_TRUE(fs::exists(legacy)) << "the legacy store went without its last pages";
    EXPECT_TRUE(ReadImage(legacy) == image);
  }
}

// A long-value page zeroed: the messages whose values it held cannot be read, and cost only
// themselves: the one scan of the table serves every other message (no message is looked up
// by a query that scans the table again), they all arrive, and the legacy store stays.
TEST(DamagedLongValue, CostsOnlyTheMessagesItHolds) {
  std::vector<uint8_t> image = ReadImage(Original().path);
  const ExpectedMessages& expected = Original().expected;
  std::vector<uint32_t> longValuePages;
  for (uint32_t page = 1; page < image.size() / kPageSize; ++page) {
    const size_t base = PageStart(page);
    if (image[base] == kDataPage && std::memcmp(&image[base + kOwner], "LVAL", 4) == 0) {
      longValuePages.push_back(page);
    }
  }
  ASSERT_FALSE(longValuePages.empty());
  std::memset(&image[PageStart(longValuePages[longValuePages.size() / 2])], 0, kPageSize);
  Installation installation;
  const fs::path legacy = PlaceLegacyStore(installation, image);

  jetprovider::ResetRunCounts();
  const int32_t written = MigrateInProcess(installation.Root(), "acct");
  // The listing and the scan; COUNT(*) reads no rows.
  EXPECT_LE(jetprovider::TableScans(), 2u);
  const NewStoreState after = InspectNewStore(installation.NewStore("acct"));
  EXPECT_EQ(static_cast<size_t>(written), after.messages.size());
  EXPECT_EQ(Discrepancies(after, expected, false), "");
  EXPECT_GE(after.messages.size() + 3, expected.size()) << "more messages lost than the page held";
  EXPECT_LT(after.messages.size(), expected.size());
  ASSERT_TRUE(fs::exists(legacy));

  WriteImage(legacy, ReadImage(Original().path));
  MigrateInProcess(installation.Root(), "acct");
  EXPECT_EQ(Discrepancies(InspectNewStore(installation.NewStore("acct")), expected, true), "");
  EXPECT_FALSE(fs::exists(legacy));
}

// The listing comes back empty, or without the count to check it by: the table's stored row
// count tells the empty listing from an empty table, and the legacy store stays.
TEST(WithheldRows, KeepTheLegacyStore) {
  for (const jetprovider::ProviderFault fault :
       {jetprovider::ProviderFault::kNoTableRows, jetprovider::ProviderFault::kNoRowsAtAll}) {
    SCOPED_TRACE(fault == jetprovider::ProviderFault::kNoTableRows ? "no rows but the count"
                                                                   : "no rows at all");
    Installation installation;
    const fs::path legacy = PlaceLegacyStore(installation, ReadImage(Original().path));
    {
      const jetprovider::ScopedProviderFault withheld(fault);
      EXPECT_EQ(MigrateInProcess(installation.Root(), "acct"), 0);
    }
    ASSERT_TRUE(fs::exists(legacy)) << "the legacy store went with every message in it";
    // Rows handed over again, the migration completes.
    MigrateInProcess(installation.Root(), "acct");
    EXPECT_EQ(
        Discrepancies(InspectNewStore(installation.NewStore("acct")), Original().expected, true),
        "");
    EXPECT_FALSE(fs::exists(legacy));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedPages,
                         testing::Values(Damage::kZeroed, Damage::kMapBitCleared,
                                         Damage::kOwnerChanged, Damage::kTypeChanged,
                                         Damage::kNoRows, Damage::kRowLess, Damage::kRowMore,
                                         Damage::kRowOutsidePage, Damage::kRowsOverlap,
                                         Damage::kDeletedFlagSet, Damage::kDeletedFlagCleared),
                         [](const testing::TestParamInfo<Damage>& info) {
                           return DamageName(info.param);
                         });

}  // namespace
}  // namespace reliability
