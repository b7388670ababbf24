// mkstore's stores: reproducible byte for byte, and read back through both
// readers exactly as the expected rows say.
#include <gtest/gtest.h>

#include <string>

#include "tests/jetwriter/ReadBack.h"
#include "tools/jetwriter/LegacyStore.h"

namespace jetwriter_test {
namespace {

using jetwriter::LegacyStoreOptions;

// Writes a store called `name` in `dir` and returns its path. A refusal is only recorded, not
// fatal, so the caller still gets the path and carries on with whatever is there.
std::string Written(const TempFolder& dir, const std::string& name,
                    const LegacyStoreOptions& options) {
  std::string path = dir.File(name);
  std::string error;
  EXPECT_TRUE(jetwriter::WriteLegacyStore(path, options, &error)) << error;
  return path;
}

TEST(LegacyStore, SameSeedGivesTheSameBytes) {
  TempFolder dir;
  LegacyStoreOptions options;
  options.messages = 60;  // includes one message of several million characters
  options.seed = 42;
  const std::string first = ReadFile(Written(dir, "a.mdb", options));
  const std::string second = ReadFile(Written(dir, "b.mdb", options));
  // ReadFile gives empty text for a file it cannot open, so without this bound two failed writes
  // would compare as equal. It also shows that the large message is really in the store.
  ASSERT_GT(first.size(), 4000000u);
  // Compared with == inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
  EXPECT_TRUE(first == second);
  EXPECT_EQ(ReadFile(dir.File("a.mdb.expected.jsonl")), ReadFile(dir.File("b.mdb.expected.jsonl")));
  // Only the seed changes, so a difference from the first store comes from the seed and not from
  // the count or the sizes.
  options.seed = 43;
  EXPECT_FALSE(first == ReadFile(Written(dir, "c.mdb", options)));
}

TEST(LegacyStore, FailureLeavesNoFiles) {
  TempFolder dir;
  LegacyStoreOptions options;
  // One character over the limit of 20 that the error has to name.
  options.password = std::string(21, 'p');
  std::string error;
  EXPECT_FALSE(jetwriter::WriteLegacyStore(dir.File("s.mdb"), options, &error));
  EXPECT_NE(error.find("at most 20"), std::string::npos) << error;
  // A file that does not exist reads as empty text, which is how its absence shows here.
  EXPECT_TRUE(ReadFile(dir.File("s.mdb")).empty());
  EXPECT_TRUE(ReadFile(dir.File("s.mdb.expected.jsonl")).empty());
}

struct StoreCase {
  const char* name;
  Reader reader;
  std::string password;  // empty: none
};

class LegacyStoreReadBackTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(LegacyStoreReadBackTest, EveryRowMatchesTheExpectedFile) {
  const std::string missing = ReaderMissing(GetParam().reader);
  if (!missing.empty()) GTEST_SKIP() << missing;
  TempFolder dir;
  // A few rows of the mixed sizes (one source of millions of characters), and enough small ones
  // to hold sources with U+0000 and subjects ending in a lone surrogate.
  for (const auto& [messages, sizes] : {std::pair{45u, jetwriter::SourceSizes::kMixed},
                                        std::pair{1500u, jetwriter::SourceSizes::kSmall}}) {
    LegacyStoreOptions options;
    options.messages = messages;
    options.seed = 5;
    options.source_sizes = sizes;
    options.password = GetParam().password;
    // The count keeps the two stores apart in one folder: mail45.003 and mail1500.003.
    const std::string store = Written(dir, "mail" + std::to_string(messages) + ".003", options);
    std::vector<std::string> args = {store, ReaderName(GetParam().reader)};
    // A store without a password is announced by a flag of its own instead of an empty --password
    // value.
    if (options.password.empty()) args.push_back("--no-password");
    else args.insert(args.end(), {"--password", options.password});
    std::string output;
    // Not fatal, so the second size is still checked when the first one fails.
    EXPECT_TRUE(RunNodeScript("check_store.mjs", args, &output)) << output;
  }
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Stores, LegacyStoreReadBackTest,
    ::testing::Values(StoreCase{"default_password_mdb_reader", Reader::kMdbReader,
                                jetwriter::kLegacyStorePassword},
                      StoreCase{"no_password_mdb_reader", Reader::kMdbReader, ""},
                      StoreCase{"default_password_mdbtools", Reader::kMdbTools,
                                jetwriter::kLegacyStorePassword}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jetwriter_test
