// The whole migration over real Jet files: generated legacy stores, shaped as real ones (UIDL-less
// rows, UIDLs shared by several messages, repeated rows, gaps in the ids), go through the built
// library (run by the host program) into new stores, which must then hold every distinct message
// exactly once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/endtoend/LegacyRows.h"
#include "tests/endtoend/StoreFixture.h"
#include "tools/jetwriter/JetWriter.h"
#include "tools/jetwriter/LegacyStore.h"
#include "tools/jetwriter/MessageGenerator.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSeed = 20261222;

void WriteStore(const fs::path& path, uint32_t messages, const std::string& password) {
  fs::create_directories(path.parent_path());
  jetwriter::LegacyStoreOptions options;
  options.messages = messages;
  options.seed = kSeed;
  options.password = password;
  std::string error;
  ASSERT_TRUE(jetwriter::WriteLegacyStore(path.string(), options, &error)) << error;
  fs::remove(path.string() + ".expected.jsonl");
}

// How many distinct messages the generator's rows hold.
uint32_t MessagesOf(const jetwriter::MessageGenerator& generator) {
  uint32_t distinct = 0;
  for (uint32_t index = 0; index < generator.message_count(); ++index) {
    distinct += generator.Generate(index).message == index;
  }
  return distinct;
}

// Every distinct message of the generated rows is in the new store exactly once, column by
// column, and nothing else is.
void ExpectNewStoreHolds(const fs::path& newStore, const jetwriter::MessageGenerator& generator) {
  const std::vector<StoredRow> rows = ReadNewStore(newStore);
  EXPECT_EQ(CompareWithLegacyRows(
                rows, generator.message_count(),
                [&](size_t index) { return ExpectedRow(generator.Generate(static_cast<uint32_t>(index))); },
                true),
            "");
}

TEST(MigrationEndToEnd, MovesEveryMessageExactlyAndDeletesTheLegacyStore) {
  const jetwriter::MessageGenerator generator(kSeed, MM_E2E_MESSAGES);
  const uint32_t messages = MessagesOf(generator);
  ASSERT_LT(messages, generator.message_count()) << "the rows repeat no message";
  Installation installation;
  WriteStore(installation.LegacyStore("acct"), generator.message_count(), jetwriter::kLegacyStorePassword);

  EXPECT_EQ(installation.Convert("acct"), messages);
  EXPECT_FALSE(fs::exists(installation.LegacyStore("acct")));
  ExpectNewStoreHolds(installation.NewStore("acct"), generator);

  // A second call finds nothing to do and adds nothing.
  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_EQ(ReadNewStore(installation.NewStore("acct")).size(), messages);
}

TEST(MigrationEndToEnd, RerunOnTheSameLegacyStoreWritesNothingTwice) {
  // A legacy store that comes back (restored from a backup) after a complete migration: every
  // message is found in the new store, by its UIDL or by its content, non-ASCII ones included,
  // and the legacy store goes again.
  const jetwriter::MessageGenerator generator(kSeed, 300);
  Installation installation;
  const fs::path legacy = installation.LegacyStore("acct");
  WriteStore(legacy, generator.message_count(), jetwriter::kLegacyStorePassword);
  const fs::path backup = installation.Root() / "backup.003";
  fs::copy_file(legacy, backup);

  ASSERT_EQ(installation.Convert("acct"), MessagesOf(generator));
  EXPECT_FALSE(fs::exists(legacy));
  fs::copy_file(backup, legacy, fs::copy_options::overwrite_existing);
  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_FALSE(fs::exists(legacy));
  ExpectNewStoreHolds(installation.NewStore("acct"), generator);
}

struct PasswordCase {
  const char* name;
  std::string storePassword;  // what the legacy file is protected with; empty: nothing
  bool migrates;
};

void PrintTo(const PasswordCase& c, std::ostream* out) { *out << c.name; }

class MigrationPassword : public testing::TestWithParam<PasswordCase> {};

TEST_P(MigrationPassword, OpensOnlyWithTheStorePassword) {
  const PasswordCase& c = GetParam();
  const uint32_t rows = 40;
  const uint32_t messages = MessagesOf(jetwriter::MessageGenerator(kSeed, rows));
  Installation installation;
  WriteStore(installation.LegacyStore("acct"), rows, c.storePassword);

  EXPECT_EQ(installation.Convert("acct"), c.migrates ? messages : 0);
  EXPECT_EQ(fs::exists(installation.LegacyStore("acct")), !c.migrates);
  // The new store is made from the template whether or not the legacy store opened.
  ASSERT_TRUE(fs::exists(installation.NewStore("acct")));
  EXPECT_EQ(ReadNewStore(installation.NewStore("acct")).size(), c.migrates ? messages : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MigrationPassword,
    testing::Values(PasswordCase{"DefaultPassword", jetwriter::kLegacyStorePassword, true},
                    PasswordCase{"Unprotected", "", true},
                    PasswordCase{"OtherPassword", "other-password", false},
                    PasswordCase{"PasswordWithCaseChanged", "QB_STOREVAULTS_K71MW", false}),
    [](const testing::TestParamInfo<PasswordCase>& info) { return info.param.name; });

TEST(MigrationEndToEnd, KeepsTheLegacyStoreWhenItsListingFails) {
  // A Jet file without t_emails: the listing fails, so nothing proves the migration complete.
  Installation installation;
  const fs::path legacy = installation.LegacyStore("acct");
  fs::create_directories(legacy.parent_path());
  jetwriter::TableSpec table = jetwriter::LegacyStoreTable();
  table.name = "t_other";
  jetwriter::WriterOptions options;
  options.password = jetwriter::kLegacyStorePassword;
  std::string error;
  auto writer = jetwriter::JetWriter::Create(legacy.string(), table, options, &error);
  ASSERT_TRUE(writer) << error;
  const jetwriter::MessageGenerator generator(kSeed, 3);
  for (uint32_t index = 0; index < 3; ++index) {
    ASSERT_TRUE(writer->AppendRow(jetwriter::LegacyStoreRow(generator.Generate(index)), &error))
        << error;
  }
  ASSERT_TRUE(writer->Finish(&error)) << error;

  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_TRUE(fs::exists(legacy));
}

TEST(MigrationEndToEnd, AnEmptyLegacyTableIsACompleteMigration) {
  Installation installation;
  WriteStore(installation.LegacyStore("acct"), 0, jetwriter::kLegacyStorePassword);
  EXPECT_EQ(installation.Convert("acct"), 0);
  EXPECT_FALSE(fs::exists(installation.LegacyStore("acct")));
}

}  // namespace
